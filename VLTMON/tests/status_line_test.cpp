/*
 * Checks buildStatusLine, which turns a status record and a counter index into the status text,
 * its tone and the color pairs the window draws. Each case builds a record from Fields, whose
 * defaults describe a connected record of the expected size and a known model. A case changes one
 * or two fields to reach one branch. The order of the checks shows in the results: being offline
 * wins over any status code, and an unknown record falls back to IDLE.
 */
#include "VLTMON/status_line.h"

#include <gtest/gtest.h>

#include "common/le.h"

namespace q7310::vltmon {
namespace {

// cmdResult 1 with code 0 and prnStatus 0 reaches no error branch; "command failed" changes only
// cmdResult to 2.
struct Fields {
  uint32_t connected = 1;
  uint32_t size = 376;
  uint32_t model = 7310;
  uint32_t code = 0;
  uint16_t cmdResult = 1;
  uint16_t prnStatus = 0;
  uint32_t download = 0;
};

// The record starts zeroed, so fields not written read 0. The three error fields are fixed at 5, 6
// and 7, so every error text ends in "[5][6][7]" and shows them in that order.
share::Record record(const Fields& f) {
  share::Record r{};
  le::putU32(r, share::kOffRecordSize, f.size);
  le::putU32(r, share::kOffModel, f.model);
  le::putU32(r, share::kOffConnected, f.connected);
  le::putU32(r, share::kOffDownloadActive, f.download);
  le::putU32(r, share::kOffStatusCode, f.code);
  le::putU16(r, share::kOffCmdResult, f.cmdResult);
  le::putU16(r, share::kOffCmdError, 5);
  le::putU16(r, share::kOffErrMajor, 6);
  le::putU16(r, share::kOffErrMinor, 7);
  le::putU16(r, share::kOffPrnStatus, f.prnStatus);
  return r;
}

// Worked example: the cover-open code gives COVER OPEN only on a valid record. With connected 0 it
// gives OFFLINE, and with size 0 or model 9999 it gives IDLE. The number after ERROR tells the
// source: 3 for an unknown status code, 2 for a failed command, 1 for the printer's error state.
TEST(StatusLine, DecodesTheStatusTheWayTheWindowShowsIt) {
  const struct {
    const char* name;
    Fields fields;
    std::string text;
    StatusTone tone;
  } cases[] = {
      {"not connected", {.connected = 0, .code = 0x02040000}, "OFFLINE", StatusTone::Notice},
      {"no status yet", {.size = 0, .code = 0x02040000}, "IDLE", StatusTone::Normal},
      {"unknown model", {.model = 9999, .code = 0x02040000}, "IDLE", StatusTone::Normal},
      {"ready", {.code = 0x01000000}, "IDLE", StatusTone::Normal},
      {"write failure", {.code = 0x04010000}, "WRITE FAILURE", StatusTone::Error},
      {"media size", {.code = 0x04030000}, "UNSUPPORTED MEDIA SIZE", StatusTone::Error},
      {"other host problem", {.code = 0x04090000}, "COMMAND FAILURE", StatusTone::Error},
      {"cover open", {.code = 0x02040000}, "COVER OPEN", StatusTone::Notice},
      {"ribbon empty", {.code = 0x02090000}, "RIBBON EMPTY", StatusTone::Error},
      {"feedback", {.code = 0x02200000}, "USER FEEDBACK REQUIRED", StatusTone::Notice},
      {"unknown printer error", {.code = 0x021A0000}, "ERROR 3: [5][6][7]", StatusTone::Error},
      {"command failed", {.cmdResult = 2}, "ERROR 2: [5][6][7]", StatusTone::Error},
      {"downloading", {.download = 1}, "DOWNLOADING DATA", StatusTone::Notice},
      {"printer error state", {.prnStatus = 17}, "ERROR 1: [5][6][7]", StatusTone::Error},
      {"panel", {.prnStatus = 53}, "OPERATNG PANEL ACTIVE", StatusTone::Notice},
      {"unknown state", {.prnStatus = 200}, "IDLE", StatusTone::Normal},
      {"other result", {.cmdResult = 3, .prnStatus = 103}, "IDLE", StatusTone::Normal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Index 0 is used throughout; the label is empty for every non-printing state.
    const StatusLine line = buildStatusLine(record(c.fields), 0);
    EXPECT_EQ(line.statusText, c.text);
    EXPECT_EQ(line.tone, c.tone);
    // The status colors follow the tone alone: Error, Notice and Normal each have one pair.
    EXPECT_EQ(line.statusColors, c.tone == StatusTone::Error    ? kErrorColors
                                 : c.tone == StatusTone::Notice ? kNoticeColors
                                                                : kNormalColors);
    EXPECT_EQ(line.labelText, "");
  }
}

// Each printing state keeps the normal status colors and an ACTION or PANEL label. Only the value
// and its color pair change with the phase; for example, 100 gives YELLOW with the pair
// {0xFF000000, 0xFFFFFF00}.
TEST(StatusLine, PrintingShowsThePhaseInItsColors) {
  const struct {
    uint16_t state;
    const char* label;
    const char* value;
    ColorPair colors;
  } cases[] = {
      {97, "ACTION", "FEEDING", {0xFFFFFFFF, 0xFF000000}},   {108, "ACTION", "FEEDING", {0xFFFFFFFF, 0xFF000000}},
      {98, "ACTION", "WARMING UP", {0xFFFFFF00, 0xFF000000}}, {100, "PANEL", "YELLOW", {0xFF000000, 0xFFFFFF00}},
      {101, "PANEL", "MAGENTA", {0xFF000000, 0xFFFF00FF}},   {103, "PANEL", "CYAN", {0xFF000000, 0xFF00FFFF}},
      {105, "PANEL", "OVERCOAT", {0xFF000000, 0xFFFFFFFF}},  {107, "ACTION", "EJECTING", {0xFFFFFFFF, 0xFF000000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    const StatusLine line = buildStatusLine(record({.prnStatus = c.state}), 0);
    EXPECT_EQ(line.statusText, "PRINTING");
    EXPECT_EQ(line.statusColors, kNormalColors);
    EXPECT_EQ(line.labelText, c.label);
    EXPECT_EQ(line.labelColors, kLabelColors);
    EXPECT_EQ(line.valueText, c.value);
    EXPECT_EQ(line.valueColors, c.colors);
  }
}

// While the lifetime count is 0 no counter is shown. Once it is set, index 0, 1 and 2 pick the
// lifetime, paper and ribbon-remaining counters. The value 4000000000 comes back whole as unsigned
// text.
TEST(StatusLine, CounterShownIsChosenByTheIndexOnceThereIsALifetimeCount) {
  share::Record r = record({});
  EXPECT_EQ(buildStatusLine(r, 0).counterLabel, "");  // no prints counted yet
  le::putU32(r, share::kOffLifetimeCount, 4000000000u);
  le::putU32(r, share::kOffPaperCount, 3);
  le::putU32(r, share::kOffRibbonRemaining, 47);
  const std::pair<const char*, const char*> expected[] = {{"LIFETIME", "4000000000"}, {"PRINTED", "3"}, {"REMAIN", "47"}};
  for (int index = 0; index < 3; ++index) {
    const StatusLine line = buildStatusLine(r, index);
    EXPECT_EQ(line.counterLabel, expected[index].first);
    EXPECT_EQ(line.counterValue, expected[index].second);
    EXPECT_EQ(line.counterLabelColors, kCounterLabelColors);
  }
  // Going offline hides the counter even with a lifetime count stored.
  le::putU32(r, share::kOffConnected, 0);
  EXPECT_EQ(buildStatusLine(r, 0).counterLabel, "");  // offline shows nothing else
}

}  // namespace
}  // namespace q7310::vltmon
