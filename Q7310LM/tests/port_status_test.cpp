// The port status a status code shows, and the rule that document-level
// problems (level 5) outlive a printer that is merely ready again.
#include <gtest/gtest.h>

#include <mutex>

#include "Q7310LM/port_status.h"
#include "Q7310LM/tests/monitor_fixture.h"
#include "common/wide_text.h"
#include "platform/spooler/port_status.h"
#include "testing/temp_root.h"

namespace q7310::lm::testing {
namespace {

// Each case runs under a root with debug logging on and a port named Q7310_001, so log() reads the
// per-port file whose name carries that port name.
class PortStatusTest : public q7310::testing::RootTest {
 protected:
  void SetUp() override {
    root_.enableDebugLog();
    port_.portName = u"Q7310_001";
    port_.portNameUtf8 = "Q7310_001";
  }
  // updatePortStatus runs with statusLock held, as the locked setters expect; the lock is held
  // only for this one call.
  void update(uint32_t code) {
    std::lock_guard lock(port_.statusLock);
    updatePortStatus(port_, code);
  }
  // Sets the document-problem level directly with a text, a state that none of the codes in the
  // table below produces.
  void showDocumentProblem() {
    std::lock_guard lock(port_.statusLock);
    setPortStatusLocked(port_, kPortStatusLevelDocumentProblem, "Unsupported media size");
  }
  std::string log() { return root_.debugLog("q7310lm_Q7310_001.log"); }
  PortContext port_;
};

// One code's expected outcome: the log line expected after " :: ", whether a status is set, and
// the level and text that are then shown. When set is false, the status must be cleared instead.
struct Row {
  uint32_t code;
  const char* line;  // nullptr: nothing logged
  bool set;
  uint32_t status;
  const char* text;
};

// Each code is checked for its log line, the spooler's shown status, the port's own fields and
// whether SETTING or CLEARING was logged.
TEST_F(PortStatusTest, EveryCodeShowsItsRow) {
  const Row rows[] = {
      {0x04010000, "ERROR:   WRITE ERROR", false, 0, ""},
      {0x04020000, "ERROR:   READ ERROR", false, 0, ""},
      {0x04030000, "ERROR:   UNSUPPORTED MEDIA", false, 0, ""},
      {0x04070000, "ERROR:   COMMAND FAILURE", false, 0, ""},
      {0x02010000, "WARNING: READY TO PRINT [MECHANICAL]", true, 8, ""},
      {0x02200000, "WARNING: READY TO PRINT [MECHANICAL]", true, 8, ""},
      {0x02160000, "WARNING: READY TO PRINT [MECHANICAL]", true, 8, ""},
      {0x02040000, "WARNING: READY TO PRINT [COVER OPEN]", true, 7, ""},
      {0x02060000, "WARNING: READY TO PRINT [PAPER JAM]", true, 2, ""},
      {0x02070000, "WARNING: READY TO PRINT [NO PAPER]", true, 3, ""},
      {0x02090000, "WARNING: READY TO PRINT [NO RIBBON]", true, 6, ""},
      {0x020A0000, "WARNING: READY TO PRINT [INCORRECT RIBBON]", true, 0, "Incorrect ribbon"},
      {0x020B0000, "WARNING: READY TO PRINT [INCORRECT PAPER]", true, 0, "Incorrect paper"},
      {0x020C0000, "WARNING: READY TO PRINT [TAKE OUT PAPER]", true, 0, "Take out paper"},
      {0x020D0000, "WARNING: READY TO PRINT [INVALID PARAMETER]", true, 0, "Invalid parameter"},
      {0x020E0000, "WARNING: READY TO PRINT [MAINAPPINACTIVE]", true, 0, "Firmware issue"},
      {0x020F0000, "WARNING: READY TO PRINT [COMM TIMEOUT]", true, 0, "Command timeout"},
      {0x02150000, "WARNING: READY TO PRINT [THERMAL PROTECT]", true, 0, "Thermal protect"},
      {0x02110000, "WARNING: READY TO PRINT [WAIT 2]", false, 0, ""},
      {0x02000000, "WARNING: READY TO PRINT [WAIT 2]", false, 0, ""},
      {0x03040000, "WARNING: READY TO PRINT [OPERATING PANEL]", true, 8, ""},
      {0x03010000, "WARNING: READY TO PRINT [WAIT 1]", false, 0, ""},
      {0x01000000, nullptr, false, 0, ""},
      {0x00000000, "WARNING: READY TO PRINT [WAIT 3]", false, 0, ""},
      {0x05000000, "WARNING: READY TO PRINT [WAIT 3]", false, 0, ""},
  };
  // Every row first shows door open (0x02040000, level 7), so a row expecting a clear proves the
  // update actually took a shown status away.
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.code);
    // Start from a shown door-open, so that "clear" rows must clear it.
    update(0x02040000);
    // Only the log written by this row's update is searched: the text after the size the log had
    // just before.
    const size_t before = log().size();
    update(row.code);
    const std::string lines = log().substr(before);
    if (row.line != nullptr) {
      // The leading " :: " and trailing newline anchor the whole line, so a shorter bracketed text
      // cannot match as part of a longer one.
      EXPECT_NE(lines.find(std::string(" :: ") + row.line + "\n"), std::string::npos) << lines;
    } else {
      // Only 0x01000000 has no line, and that row must still log CLEARING below.
      EXPECT_EQ(lines.find("READY TO PRINT"), std::string::npos) << lines;
    }
    const spooler::PortStatus shown = spooler::portStatus("Q7310_001");
    if (row.set) {
      // Text-only rows such as 0x020A0000 expect level 0 with a non-empty text, yet count as set
      // and log SETTING.
      EXPECT_EQ(shown, (spooler::PortStatus{row.status, row.text, 2}));
      EXPECT_EQ(port_.portStatusLevel, row.status);
      EXPECT_EQ(text::toUtf8(port_.portStatusText), row.text);
      EXPECT_NE(lines.find(" :: INFO:    SETTING PORT STATUS\n"), std::string::npos);
    } else {
      EXPECT_TRUE(shown.cleared());
      EXPECT_EQ(port_.portStatusLevel, 0u);
      EXPECT_NE(lines.find(" :: INFO:    CLEARING PORT STATUS\n"), std::string::npos);
    }
  }
}

// Ready codes 0x01000000 and 0x03010000 clear the door-open status in the table above, but here
// they must leave a level-5 problem and its text untouched.
TEST_F(PortStatusTest, ReadyKeepsDocumentProblemsButClearsTextOnlyWarnings) {
  showDocumentProblem();
  update(0x01000000);
  update(0x03010000);
  EXPECT_EQ(spooler::portStatus("Q7310_001"), (spooler::PortStatus{5, "Unsupported media size", 2}));
  EXPECT_EQ(port_.portStatusLevel, 5u);

  // Neither ready code logged a CLEARING line while the document problem stayed.
  EXPECT_EQ(countOf(log(), "INFO:    CLEARING PORT STATUS"), 0u);

  // A text-only warning leaves the level at 0, yet it is shown: a printer
  // that is ready again takes it away like any other warning.
  {
    // The level-5 status is removed directly, so the next step starts from nothing shown.
    std::lock_guard lock(port_.statusLock);
    clearPortStatusLocked(port_);
  }
  // 0x020B0000 shows text with level 0, the case where ready still clears.
  update(0x020B0000);
  EXPECT_EQ(spooler::portStatus("Q7310_001"), (spooler::PortStatus{0, "Incorrect paper", 2}));
  update(0x01000000);
  EXPECT_TRUE(spooler::portStatus("Q7310_001").cleared());
  EXPECT_TRUE(port_.portStatusText.empty());
  // The log holds a single CLEARING line in all, counting both the direct clear and the ready
  // update.
  EXPECT_EQ(countOf(log(), "INFO:    CLEARING PORT STATUS"), 1u);
}

// 100 characters are cut to kPortStatusTextChars in the port, and the spooler shows 80; statusLock
// is held for the whole case because setPortStatusLocked expects it.
TEST_F(PortStatusTest, LongTextsAreCut) {
  std::lock_guard lock(port_.statusLock);
  setPortStatusLocked(port_, 0, std::string(100, 'x'));
  EXPECT_EQ(port_.portStatusText.size(), kPortStatusTextChars);
  EXPECT_EQ(spooler::portStatus("Q7310_001").text, std::string(80, 'x'));
}

}  // namespace
}  // namespace q7310::lm::testing
