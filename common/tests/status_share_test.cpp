// The shared status record: field offsets, what each writer touches, and the
// named section with its mutex.
#include "common/status_share.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/le.h"
#include "platform/os/errors.h"
#include "testing/temp_root.h"

namespace q7310::share {
namespace {

// Each field gets a distinct byte pattern, so a value written at the wrong offset or width shows
// up; the fifth bank members 0x01 and 0x02 are never published.
protocol::PrinterStatusRecord sampleStatus() {
  protocol::PrinterStatusRecord s;
  s.response = {1, 0x21, 6, 5, 0x63, 0x1234};
  s.lifetimeCount = 0x01020304;
  s.maintenanceCount = 0x11121314;
  s.paperCount = 0x21222324;
  s.cutterCount = 0x31323334;
  s.headCount = 0x41424344;
  s.ribbonRemaining = 0x51525354;
  s.banks[0] = {0xA1, 0xA2A3, 0xA4A5, 0xA6A7, 0x01};
  s.banks[1] = {0xB1, 0xB2B3, 0xB4B5, 0xB6B7, 0x02};
  s.byte70 = 0xC7;
  return s;
}

// Each field value repeats the low byte of its own offset (0x5C5C at 92, 0x8888 at 136), and the
// buffer starts as 0xFF, so the test catches misplaced fields and unzeroed reserved bytes alike.
TEST(StatusShareLayout, EveryFieldSitsAtItsOffset) {
  StatusShare s;
  s.recordSize = 376;
  s.model = 7310;
  s.readerAttached = 0x08080808;
  s.downloadActive = 0x0C0C0C0C;
  s.connected = 0x10101010;
  s.statusCode = 0x02060000;
  s.statusPartSize = 288;
  s.cmdResult = 0x5C5C;
  s.cmdError = 0x5E5E;
  s.errMajor = 0x6060;
  s.errMinor = 0x6262;
  s.prnStatus = 0x6464;
  s.bufSize = 0x6666;
  s.banks[0] = {0x8888, 0x8A8A, 0x8C8C, 0x8E8E};
  s.banks[1] = {0xB2B2, 0xB4B4, 0xB6B6, 0xB8B8};
  s.lifetimeCount = 0xDCDCDCDC;
  s.maintenanceCount = 0xE0E0E0E0;
  s.paperCount = 0xE4E4E4E4;
  s.cutterCount = 0xE8E8E8E8;
  s.headCount = 0xECECECEC;
  s.ribbonRemaining = 0xF0F0F0F0;
  s.statusByte70 = 0x34343434;
  Record bytes;
  bytes.fill(0xFF);
  encodeStatusShare(bytes, s);

  struct Field {
    size_t offset;
    size_t size;
    uint32_t value;
  };
  const Field fields[] = {
      {0, 4, 376},          {4, 4, 7310},         {8, 4, 0x08080808},   {12, 4, 0x0C0C0C0C},
      {16, 4, 0x10101010},  {84, 4, 0x02060000},  {88, 4, 288},         {92, 2, 0x5C5C},
      {94, 2, 0x5E5E},      {96, 2, 0x6060},      {98, 2, 0x6262},      {100, 2, 0x6464},
      {102, 2, 0x6666},     {136, 2, 0x8888},     {138, 2, 0x8A8A},     {140, 2, 0x8C8C},
      {142, 2, 0x8E8E},     {178, 2, 0xB2B2},     {180, 2, 0xB4B4},     {182, 2, 0xB6B6},
      {184, 2, 0xB8B8},     {220, 4, 0xDCDCDCDC}, {224, 4, 0xE0E0E0E0}, {228, 4, 0xE4E4E4E4},
      {232, 4, 0xE8E8E8E8}, {236, 4, 0xECECECEC}, {240, 4, 0xF0F0F0F0}, {308, 4, 0x34343434},
  };
  // Marks the bytes that belong to a field; every byte left unmarked is a reserved byte and must
  // be 0 after encoding.
  std::array<bool, kStatusShareSize> covered{};
  for (const Field& f : fields) {
    SCOPED_TRACE(f.offset);
    EXPECT_EQ(f.size == 2 ? le::u16(bytes, f.offset) : le::u32(bytes, f.offset), f.value);
    std::fill_n(covered.begin() + f.offset, f.size, true);
  }
  for (size_t i = 0; i < kStatusShareSize; ++i) {
    if (!covered[i]) {
      EXPECT_EQ(bytes[i], 0) << "reserved byte " << i;
    }
  }
  // Decoding the encoded bytes must give back the same StatusShare.
  EXPECT_EQ(decodeStatusShare(bytes), s);
}

// The buffer starts as 0xAA, so any byte the writer skipped would differ from the expected
// all-zero record with its three creation fields.
TEST(StatusShareLayout, FreshRecordHoldsOnlyTheCreationFields) {
  Record bytes;
  bytes.fill(0xAA);
  writeFreshRecord(bytes);
  Record expected{};
  le::putU32(expected, 0, 376);
  le::putU32(expected, 4, 7310);
  le::putU32(expected, 88, 288);
  EXPECT_EQ(bytes, expected);
}

// Starting from 0xEE, the publication must set every response, bank, counter and byte-70 field,
// while the probed offsets, which are the first and last bytes of the creation fields, the status
// monitor's fields and each reserved range, must still read 0xEE.
TEST(StatusShareLayout, PublishingWritesOnlyThePortMonitorsFields) {
  Record bytes;
  bytes.fill(0xEE);
  writePublishedStatus(bytes, 0x03000000, sampleStatus());
  const StatusShare s = decodeStatusShare(bytes);
  EXPECT_EQ(s.statusCode, 0x03000000u);
  EXPECT_EQ(s.cmdResult, 1);
  EXPECT_EQ(s.cmdError, 0x21);
  EXPECT_EQ(s.errMajor, 6);
  EXPECT_EQ(s.errMinor, 5);
  EXPECT_EQ(s.prnStatus, 0x63);
  EXPECT_EQ(s.bufSize, 0x1234);
  EXPECT_EQ(s.banks[0], (BankShare{0xA1, 0xA2A3, 0xA4A5, 0xA6A7}));
  EXPECT_EQ(s.banks[1], (BankShare{0xB1, 0xB2B3, 0xB4B5, 0xB6B7}));
  EXPECT_EQ(s.lifetimeCount, 0x01020304u);
  EXPECT_EQ(s.maintenanceCount, 0x11121314u);
  EXPECT_EQ(s.paperCount, 0x21222324u);
  EXPECT_EQ(s.cutterCount, 0x31323334u);
  EXPECT_EQ(s.headCount, 0x41424344u);
  EXPECT_EQ(s.ribbonRemaining, 0x51525354u);
  EXPECT_EQ(s.statusByte70, 0xC7u);
  // The creation fields, the status monitor's fields, the reserved ranges:
  // none of them is the publisher's to write.
  for (size_t off : {size_t{0}, size_t{4}, size_t{8}, size_t{12}, size_t{16}, size_t{20}, size_t{83}, size_t{88},
                     size_t{104}, size_t{135}, size_t{144}, size_t{177}, size_t{186}, size_t{219}, size_t{244},
                     size_t{307}, size_t{312}, size_t{375}}) {
    EXPECT_EQ(bytes[off], 0xEE) << off;
  }
}

// After a publication, the reset must set the code at 84 to 0x01000000 and cmdResult at 92 to 1,
// zero offsets 94 to 219 and leave 0 to 83, 88 to 91 and 220 to the end exactly as they were.
TEST(StatusShareLayout, IdleResetKeepsCountersAndTheStatusMonitorsFields) {
  Record bytes;
  bytes.fill(0xEE);
  writePublishedStatus(bytes, 0x02060000, sampleStatus());
  const Record before = bytes;
  writeIdleReset(bytes);
  EXPECT_EQ(le::u32(bytes, 84), 0x01000000u);
  EXPECT_EQ(le::u16(bytes, 92), 1);
  for (size_t i = 94; i < 220; ++i) EXPECT_EQ(bytes[i], 0) << i;
  for (size_t i = 0; i < 84; ++i) EXPECT_EQ(bytes[i], before[i]) << i;
  for (size_t i = 88; i < 92; ++i) EXPECT_EQ(bytes[i], before[i]) << i;
  for (size_t i = 220; i < kStatusShareSize; ++i) EXPECT_EQ(bytes[i], before[i]) << i;
}

// The port name goes into the name unchanged, colon included, and the model argument replaces 7310
// in the name.
TEST(StatusShareNames, PortNameIsUsedWhole) {
  EXPECT_EQ(sectionName("USB001"), "Global\\ZEL_S7310_MAPPING_USB001");
  EXPECT_EQ(mutexName("USB001"), "Global\\ZEL_S7310_MUTEX_USB001");
  EXPECT_EQ(sectionName("PORT1:"), "Global\\ZEL_S7310_MAPPING_PORT1:");
  EXPECT_EQ(mutexName("PORT1:", 1210), "Global\\ZEL_S1210_MUTEX_PORT1:");
}

class StatusSectionTest : public testing::RootTest {};

// open fails before anything exists; the first create reports no existing section and holds
// exactly the fresh record. Values written through it survive a second create, which reports that
// the section existed, and an open of the same name reads them too.
TEST_F(StatusSectionTest, CreatedFreshOrOpenedWithoutClearing) {
  EXPECT_FALSE(StatusSection::open("USB001"));
  bool existed = true;
  auto first = StatusSection::create("USB001", &existed);
  ASSERT_TRUE(first);
  EXPECT_FALSE(existed);
  Record fresh{};
  writeFreshRecord(fresh);
  EXPECT_EQ(first->copy(), fresh);

  first->update([](Bytes record) {
    le::putU32(record, kOffReaderAttached, 1);
    le::putU32(record, kOffLifetimeCount, 4321);
  });
  auto second = StatusSection::create("USB001", &existed);
  ASSERT_TRUE(second);
  EXPECT_TRUE(existed);
  EXPECT_EQ(second->read().readerAttached, 1u);
  EXPECT_EQ(second->read().lifetimeCount, 4321u);

  auto reader = StatusSection::open("USB001");
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->read().lifetimeCount, 4321u);
}

// A section named for model 1210 and an unrelated section must not be listed; the listing order is
// not fixed, hence the sort. Once b is reset, PORT1: is no longer listed.
TEST_F(StatusSectionTest, PublishedPortsAreThisModelsSections) {
  auto a = StatusSection::create("USB002");
  auto b = StatusSection::create("PORT1:");
  auto other = os::Section::create(sectionName("USB009", 1210), kStatusShareSize);
  auto unrelated = os::Section::create("Global\\Q7310RGB_X", 16);
  ASSERT_TRUE(a && b && other && unrelated);
  std::vector<std::string> ports = publishedPorts();
  std::sort(ports.begin(), ports.end());
  EXPECT_EQ(ports, (std::vector<std::string>{"PORT1:", "USB002"}));
  b.reset();
  EXPECT_EQ(publishedPorts(), std::vector<std::string>{"USB002"});
}

// An all-zero record, a fresh record, a published busy record (0x01020304 prints as 16909060), an
// error record with its three error bytes, and an idle reset. The reset leaves the download flag
// at offset 12 alone, so the last line still says active.
TEST(StatusShareText, LinesNameStateDownloadAndCounters) {
  Record bytes{};
  EXPECT_EQ(describeRecord("USB001", decodeStatusShare(bytes)), "USB001: no status record");
  writeFreshRecord(bytes);
  EXPECT_EQ(describeRecord("USB001", decodeStatusShare(bytes)),
            "USB001: NO STATUS YET | download idle | code 0x00000000 | prints 0 (since maintenance 0, since paper 0)"
            " | cutter 0 | head 0 | ribbon 0 left");

  writePublishedStatus(bytes, 0x03000000, sampleStatus());
  le::putU32(bytes, kOffDownloadActive, 1);
  std::string line = describeRecord("USB001", decodeStatusShare(bytes));
  EXPECT_EQ(line.rfind("USB001: BUSY, YELLOW | download active | code 0x03000000 | prints 16909060 ", 0), 0u)
      << line;

  protocol::PrinterStatusRecord error = sampleStatus();
  error.response = {1, 0, 6, 5, protocol::kStateError, 0};
  writePublishedStatus(bytes, 0x020B0000, error);
  line = describeRecord("USB001", decodeStatusShare(bytes));
  EXPECT_NE(line.find("PRINTER ERROR, "), std::string::npos) << line;
  EXPECT_NE(line.find(" (00 06 05) | "), std::string::npos) << line;

  writeIdleReset(bytes);
  line = describeRecord("USB001", decodeStatusShare(bytes));
  EXPECT_EQ(line.rfind("USB001: READY, IDLE | download active | code 0x01000000 |", 0), 0u) << line;
}

}  // namespace
}  // namespace q7310::share
