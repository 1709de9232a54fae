/*
 * Tests printer change notifications on print server and printer handles. They check which flag
 * each spooler operation raises, how flags gather until taken and pass through the filter, what
 * wake() does, how bad requests fail, and that changes made by a child process arrive. The last
 * test covers level-2 enumeration. Each test runs on a fresh root from RootTest.
 */
#include "platform/spooler/notifications.h"

#include <gtest/gtest.h>

#include "platform/os/errors.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/process.h"
#include "platform/os/thread.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/print_jobs.h"
#include "platform/spooler/printer_values.h"
#include "platform/spooler/printers.h"
#include "testing/temp_root.h"

namespace q7310::spooler {
namespace {

using NotificationsTest = testing::RootTest;

// The filter holds AddPrinter, SetPrinter and DeletePrinter (0x7), AddJob (0x100) and the three
// port flags (0x700000): 0x7 | 0x100 | 0x700000 = 0x700107.
constexpr uint32_t kMonitorFilter = 0x700107;

struct Server {
  Server() : handle(openPrinter(localServerName())) {}
  ~Server() {
    if (handle) closePrinter(handle);
  }
  PrinterHandle handle;
};

// The changes waiting on the watch now (0 when none).
uint32_t pending(ChangeNotification& watch) {
  // wait(0) only polls, so a watch with nothing pending yields 0 without blocking.
  return watch.wait(0) == os::WaitResult::Signalled ? watch.takeChanges() : 0;
}

TEST_F(NotificationsTest, ServerWatchSeesEachKindOfChangeThroughItsFilter) {
  Server server;
  ASSERT_NE(server.handle, nullptr);
  // A server handle has no printer name, so printerNameOf gives nullopt.
  EXPECT_FALSE(printerNameOf(server.handle));  // not a printer
  auto watch = ChangeNotification::create(server.handle, kMonitorFilter);
  ASSERT_NE(watch, nullptr);
  EXPECT_EQ(pending(*watch), 0u);

  ASSERT_TRUE(addPrinter({"Photo", "USB001", "Veltrano DPX-Q7310"}));
  EXPECT_EQ(pending(*watch), kPrinterChangeAddPrinter);
  // The lower-case name finds "Photo", since printer names compare ignoring case.
  ASSERT_TRUE(setPrinter({"photo", "USB001,USB002", "Veltrano DPX-Q7310"}));
  EXPECT_EQ(pending(*watch), kPrinterChangeSetPrinter);
  {
    ScopedPrinter printer("Photo");
    ASSERT_NE(startDocPrinter(printer.get(), "a.jpg"), 0u);
    EXPECT_EQ(pending(*watch), kPrinterChangeAddJob);
    // Whatever abortPrinter raises, the next check must see AddPort alone, so none of its changes
    // may pass this filter.
    abortPrinter(printer.get());
  }
  notifyPortChange(kPrinterChangeAddPort);
  EXPECT_EQ(pending(*watch), kPrinterChangeAddPort);
  ASSERT_TRUE(deletePrinter("PHOTO"));
  EXPECT_EQ(pending(*watch), kPrinterChangeDeletePrinter);

  // Changes gather until they are taken; failed operations raise nothing.
  ASSERT_TRUE(addPrinter({"Other", "LPT1", "x"}));
  notifyPortChange(kPrinterChangePort);
  // The duplicate add fails and must add no flag, so the check expects 0x1 | 0x700000 only.
  EXPECT_FALSE(addPrinter({"Other", "LPT1", "x"}));
  EXPECT_EQ(pending(*watch), kPrinterChangeAddPrinter | kPrinterChangePort);
  // takeChanges cleared the flags and armed the watch again.
  EXPECT_EQ(pending(*watch), 0u);

  // Outside the filter: nothing wakes it.
  auto printersOnly = ChangeNotification::create(server.handle, kPrinterChangeDeletePrinter);
  // The port bits 0x700000 share no bit with the filter 0x4.
  notifyPortChange(kPrinterChangePort);
  EXPECT_EQ(pending(*printersOnly), 0u);
}

TEST_F(NotificationsTest, PrinterWatchSeesOnlyItsOwnPrinter) {
  ASSERT_TRUE(addPrinter({"Photo", "USB001", "d"}));
  ASSERT_TRUE(addPrinter({"Other", "USB002", "d"}));
  ScopedPrinter photo("Photo");
  auto watch = ChangeNotification::create(photo.get(), kPrinterChangePrinter | kPrinterChangeJob | kPrinterChangePort);
  ASSERT_NE(watch, nullptr);
  // A change of another printer and a port change, which reaches only the server's watchers, must
  // leave this watch untouched.
  ASSERT_TRUE(setPrinter({"Other", "USB003", "d"}));
  notifyPortChange(kPrinterChangePort);
  EXPECT_EQ(pending(*watch), 0u);
  // Adding a job for "PHOTO" reaches the watch on "Photo", because names ignore case.
  ASSERT_NE(addJob("PHOTO", "doc"), 0u);
  EXPECT_EQ(pending(*watch), kPrinterChangeAddJob);
}

TEST_F(NotificationsTest, WakeEndsAWaitWithoutChangesAndBadRequestsFail) {
  Server server;
  auto watch = ChangeNotification::create(server.handle, kMonitorFilter);
  ASSERT_NE(watch, nullptr);
  auto waiter = os::Thread::start([&] { watch->wait(os::kInfinite); });
  // After wake the waiting thread ends, takeChanges reports 0, and the watch no longer shows as
  // signalled.
  watch->wake();
  EXPECT_EQ(waiter->wait(10000), os::WaitResult::Signalled);
  EXPECT_EQ(watch->takeChanges(), 0u);
  EXPECT_EQ(watch->wait(0), os::WaitResult::Timeout);

  EXPECT_EQ(ChangeNotification::create(server.handle, 0), nullptr);
  EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter);
  PrinterHandle closed = openPrinter(localServerName());
  closePrinter(closed);
  EXPECT_EQ(ChangeNotification::create(closed, kMonitorFilter), nullptr);
  EXPECT_EQ(os::lastError(), os::kErrorInvalidHandle);
  // Only the local server name opens the server; another computer's name gives nullptr.
  EXPECT_EQ(openPrinter("\\\\SOMEONE-ELSE"), nullptr);

  // A watch that ends leaves nothing behind for changes to find.
  watch.reset();
  // Once the watch is reset, no section whose name holds "Watch" may remain.
  for (const std::string& name : os::listSections()) EXPECT_EQ(name.find("Watch"), std::string::npos) << name;
}

TEST_F(NotificationsTest, ChangesMadeByAnotherProcessWakeTheWatch) {
  Server server;
  auto watch = ChangeNotification::create(server.handle, kMonitorFilter);
  ASSERT_NE(watch, nullptr);
  const auto child = (testing::buildOutputFolder() / "spooler_test_child").string();
  for (const auto& [args, expected] : std::vector<std::pair<std::vector<std::string>, uint32_t>>{
           {{"add-printer", "Photo", "USB001", "Veltrano DPX-Q7310"}, kPrinterChangeAddPrinter},
           {{"ports-changed", std::to_string(kPrinterChangePort)}, kPrinterChangePort}}) {
    // Each child runs until it exits before the watch is checked, so the change was raised in
    // another process.
    auto process = os::Process::start(child, args);
    ASSERT_NE(process, nullptr);
    ASSERT_EQ(process->wait(30000), os::WaitResult::Signalled);
    EXPECT_EQ(process->exitCode(), 0u);
    ASSERT_EQ(watch->wait(10000), os::WaitResult::Signalled);
    EXPECT_EQ(watch->takeChanges(), expected);
  }
}

TEST_F(NotificationsTest, LevelTwoEnumerationKeepsPortListsAndCountsQueuedJobs) {
  ASSERT_TRUE(addPrinter({"Photo", "USB001,USB002", "Veltrano DPX-Q7310"}));
  ASSERT_TRUE(addPrinter({"Another", "LPT1:", "Other driver"}));
  {
    ScopedPrinter printer("Photo");
    ASSERT_NE(startDocPrinter(printer.get(), "a.jpg"), 0u);
    ASSERT_TRUE(endDocPrinter(printer.get()));
  }
  // Printers come sorted by name. Photo counts one job because endDocPrinter completed the
  // document, and devMode stays empty since no default record was set.
  EXPECT_EQ(enumPrinters2(), (std::vector<PrinterInfo2>{
                                 {"Another", "LPT1:", "Other driver", {}, kPrinterAttributeLocal, 0},
                                 {"Photo", "USB001,USB002", "Veltrano DPX-Q7310", {}, kPrinterAttributeLocal, 1}}));
}

}  // namespace
}  // namespace q7310::spooler
