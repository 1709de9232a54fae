/*
 * Checks how a printer slot joins the shared status record for a port and what it leaves behind
 * when closed. Opening creates the record, or opens one the port monitor already published, and
 * marks a reader attached. A new record takes its counters from the port's kept file; a published
 * one keeps its own. Closing clears the reader flag and writes the record's counters back, but
 * only into a folder the package already made. Further cases cover port names that would leave the
 * counters folder, the fallback to local object names, and the bounded wait on the record's mutex.
 */
#include "VLTMON/printer_slot.h"

#include <gtest/gtest.h>

#include <numeric>

#include "VLTMON/counters_file.h"
#include "common/le.h"
#include "platform/os/errors.h"
#include "platform/os/files.h"
#include "testing/foreign_mutex_holder.h"
#include "testing/temp_root.h"

namespace q7310::vltmon {
namespace {

using share::StatusSection;

// The port name here is the suffix of the mapping and mutex names the slot builds, as the expected
// names below show.
const PrinterListItem kItem{7310, "Veltrano DPX-Q7310", "Q7310_001"};
const std::string kPackageFolder = "C:\\ProgramData\\ZELSoftware\\Veltrano";

// Each byte is one more than the last, so a counter copied from the wrong position shows up; with
// uint8_t the values wrap after 255.
Counters countingFrom(uint8_t first) {
  Counters counters;
  std::iota(counters.begin(), counters.end(), first);
  return counters;
}

// Takes counters.size() bytes starting at share::kOffCounters, the same block the slot copies
// between record and file.
Counters countersOf(const share::Record& record) {
  Counters counters;
  std::copy_n(record.begin() + share::kOffCounters, counters.size(), counters.begin());
  return counters;
}

// The folder is made first because writeFileAtomic writes into an existing folder.
void keepCounters(std::string_view port, const Counters& counters) {
  ASSERT_TRUE(os::createFolder(countersFolder()));
  ASSERT_TRUE(os::writeFileAtomic(*countersFilePath(port), counters));
}

// The port monitor's side: its record with a printer's answer stored.
std::unique_ptr<StatusSection> publishedRecord(std::string_view port, uint32_t lifetime) {
  auto section = StatusSection::create(port);
  section->update([&](share::Bytes record) {
    le::putU16(record, share::kOffCmdResult, 1);
    le::putU32(record, share::kOffConnected, 1);  // left over from another monitor
    le::putU32(record, share::kOffLifetimeCount, lifetime);
  });
  return section;
}

using SlotTest = testing::RootTest;

// Nothing was published on this port, so opening creates the record and fills it from the kept
// file.
TEST_F(SlotTest, NewRecordGetsTheInitialValuesAndTheKeptCounters) {
  keepCounters(kItem.portName, countingFrom(1));
  PrinterSlot slot;
  openSlot(slot, kItem);
  ASSERT_TRUE(slot.hasView());
  EXPECT_FALSE(slot.usesLocalNames);
  EXPECT_EQ(slot.mappingName, "Global\\ZEL_S7310_MAPPING_Q7310_001");
  EXPECT_EQ(slot.mutexName, "Global\\ZEL_S7310_MUTEX_Q7310_001");

  auto seen = StatusSection::open(kItem.portName);  // as the port monitor finds it
  ASSERT_NE(seen, nullptr);
  const share::Record record = seen->copy();
  const share::StatusShare s = share::decodeStatusShare(record);
  EXPECT_EQ(s.recordSize, 376u);
  EXPECT_EQ(s.model, 7310u);
  EXPECT_EQ(s.readerAttached, 1u);
  EXPECT_EQ(s.statusPartSize, 288u);
  EXPECT_EQ(s.cmdResult, 0u);
  EXPECT_EQ(countersOf(record), countingFrom(1));

  // Nothing the port monitor stored: the file keeps what it had.
  seen->update([](share::Bytes r) { le::putU32(r, share::kOffLifetimeCount, 999); });
  closeSlot(slot);
  EXPECT_FALSE(slot.hasView());
  EXPECT_EQ(slot.portName, "");
  EXPECT_EQ(readCountersFile(kItem.portName), countingFrom(1));
  // The record stays mapped through seen after close, which shows the reader flag was cleared
  // rather than the record removed.
  EXPECT_EQ(seen->read().readerAttached, 0u);
}

TEST_F(SlotTest, PublishedRecordKeepsItsCountersAndWritesThemBackAtClose) {
  ASSERT_TRUE(os::createFolder(kPackageFolder));  // the package's folder, without "StatusMonitor"
  auto portMonitor = publishedRecord(kItem.portName, 1234);
  PrinterSlot slot;
  openSlot(slot, kItem);
  ASSERT_TRUE(slot.hasView());
  share::StatusShare s = portMonitor->read();
  EXPECT_EQ(s.readerAttached, 1u);
  EXPECT_EQ(s.connected, 0u);
  EXPECT_EQ(s.lifetimeCount, 1234u);

  closeSlot(slot);
  // The counters folder did not exist; closing makes it under the package's folder and writes the
  // record's counters there.
  EXPECT_EQ(readCountersFile(kItem.portName), countersOf(portMonitor->copy()));
  EXPECT_EQ(portMonitor->read().readerAttached, 0u);

  // A file shorter than the block is not used; the record keeps its counters.
  ASSERT_TRUE(os::writeFileAtomic(*countersFilePath(kItem.portName), std::string_view("short")));
  // With cmdResult 0 the record no longer holds a printer's answer, so opening would take counters
  // from the file; the file is refused, so lifetimeCount stays 1234.
  portMonitor->update([](share::Bytes r) { le::putU16(r, share::kOffCmdResult, 0); });
  openSlot(slot, kItem);
  EXPECT_EQ(portMonitor->read().lifetimeCount, 1234u);
  closeSlot(slot);

  // Without the package's folders nothing is written (and nothing made).
  ASSERT_TRUE(os::removeFolder("C:\\ProgramData\\ZELSoftware"));
  // cmdResult is set back to 1 so the record keeps its counters on open and close tries to write
  // them back.
  portMonitor->update([](share::Bytes r) { le::putU16(r, share::kOffCmdResult, 1); });
  openSlot(slot, kItem);
  closeSlot(slot);
  EXPECT_FALSE(os::folderExists(kPackageFolder));
}

TEST_F(SlotTest, PortNamesThatCouldLeaveTheFolderKeepNoCountersFile) {
  EXPECT_EQ(countersFilePath("Q7310_001"), countersFolder() + "\\Q7310_001.dat");
  // Each name has a separator, a "..", a colon, a control byte, or is empty; each gives no path.
  for (const char* port : {"..\\..\\..\\Windows\\evil", "../evil", "a/b", "a\\b", "COM1:", "x..y", "", "bad\x01"}) {
    SCOPED_TRACE(port);
    EXPECT_FALSE(countersFilePath(port));
  }
  ASSERT_TRUE(os::createFolder(countersFolder()));
  // Such a port still gets its record; only the counters file is skipped.
  const PrinterListItem evil{7310, "Evil", "..\\..\\..\\evil"};
  auto portMonitor = publishedRecord(evil.portName, 5);
  PrinterSlot slot;
  openSlot(slot, evil);
  ASSERT_TRUE(slot.hasView());
  closeSlot(slot);
  EXPECT_TRUE(os::listFolder(countersFolder()).empty());
  EXPECT_FALSE(os::fileExists("C:\\evil.dat"));
  EXPECT_FALSE(os::fileExists("C:\\ProgramData\\evil.dat"));

  // 87 bytes is too short; a longer file is used for its leading block, so the 100 bytes from 7
  // give the counters starting at 7.
  EXPECT_FALSE(countersFromFile(std::vector<uint8_t>(87, 1)));
  std::vector<uint8_t> longer(100);
  std::iota(longer.begin(), longer.end(), uint8_t{7});
  EXPECT_EQ(countersFromFile(longer), countingFrom(7));
}

TEST_F(SlotTest, RefusedGlobalNamesFallBackToTheLocalOnes) {
  struct Refuse {
    // The refusal is undone in the destructor, so it is cleared even when an ASSERT ends the test
    // early.
    Refuse() { os::setGlobalSectionCreationRefused(true); }
    ~Refuse() { os::setGlobalSectionCreationRefused(false); }
  } refuse;
  PrinterSlot slot;
  openSlot(slot, kItem);
  ASSERT_TRUE(slot.hasView());
  EXPECT_TRUE(slot.usesLocalNames);
  EXPECT_EQ(slot.mappingName, "ZEL_S7310_MAPPING_Q7310_001");
  EXPECT_EQ(slot.mutexName, "ZEL_S7310_MUTEX_Q7310_001");
  auto local = os::Section::open("ZEL_S7310_MAPPING_Q7310_001");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(le::u32(std::span<const uint8_t>(local->data(), 376), share::kOffReaderAttached), 1u);
  closeSlot(slot);

  // A global record that exists (the port monitor, a service, made it) is
  // still opened.
  os::setGlobalSectionCreationRefused(false);
  auto portMonitor = publishedRecord(kItem.portName, 77);
  // Creation is refused again; opening the existing global record needs no creation, so the slot
  // keeps the global names.
  os::setGlobalSectionCreationRefused(true);
  openSlot(slot, kItem);
  EXPECT_FALSE(slot.usesLocalNames);
  EXPECT_EQ(portMonitor->read().readerAttached, 1u);
  closeSlot(slot);
}

using SlotClockTest = testing::VirtualClockTest;

TEST_F(SlotClockTest, ARecordHeldByAHungProcessIsLeftAloneAfterHalfASecond) {
  PrinterSlot slot;
  openSlot(slot, kItem);
  ASSERT_TRUE(slot.hasView());
  // Another holder owns the slot's mutex, as a hung process would.
  auto holder = std::make_unique<testing::ForeignMutexHolder>(slot.mutexName);
  const uint64_t before = os::tickCount64();
  bool ran = false;
  EXPECT_FALSE(withRecord(slot, [&](share::Bytes) { ran = true; }));
  EXPECT_FALSE(ran);
  // Under the virtual clock the failed wait takes exactly kRecordWaitMs.
  EXPECT_EQ(os::tickCount64() - before, kRecordWaitMs);

  holder.reset();
  EXPECT_TRUE(withRecord(slot, [&](share::Bytes) { ran = true; }));
  EXPECT_TRUE(ran);

  // A holder that died owning it leaves the record to the next one.
  testing::ForeignMutexHolder died(slot.mutexName, true);
  ran = false;
  EXPECT_TRUE(withRecord(slot, [&](share::Bytes) { ran = true; }));
  EXPECT_TRUE(ran);
  closeSlot(slot);
}

}  // namespace
}  // namespace q7310::vltmon
