/*
 * Tests named mutexes, events and sections inside the temporary root of RootTest, and across
 * processes through the os_test_child helper. runChild starts the helper with a command and
 * returns its exit code, so the child's checks show up as that code. The tests cover recursion and
 * ownership, abandoned mutexes and manual-reset events. They also cover sections that live exactly
 * as long as some handle, in any process, holds them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/process.h"
#include "platform/os/thread.h"
#include "testing/temp_root.h"

namespace q7310::os {
namespace {

using testing::RootTest;

std::string childProgram() { return (testing::buildOutputFolder() / "os_test_child").string(); }

uint32_t runChild(const std::vector<std::string>& args) {
  auto child = Process::start(childProgram(), args);
  EXPECT_NE(child, nullptr);
  // 999 is returned when the child did not start or reported no exit code.
  if (!child) return 999;
  EXPECT_EQ(child->wait(30000), WaitResult::Signalled);
  return child->exitCode().value_or(999);
}

TEST_F(RootTest, MutexIsRecursiveAndOwnedByOneThread) {
  auto mutex = Mutex::create("Global\\Q7310_MUTEX_PORT1");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(lastError(), kErrorSuccess);
  // Creating an existing name opens it and sets kErrorAlreadyExists, so mutex and again refer to
  // the same mutex.
  auto again = Mutex::create("Global\\Q7310_MUTEX_PORT1");
  EXPECT_EQ(lastError(), kErrorAlreadyExists);
  EXPECT_EQ(mutex->wait(0), WaitResult::Signalled);
  EXPECT_EQ(again->wait(0), WaitResult::Signalled);  // same thread, same mutex: recursive
  WaitResult other = WaitResult::Failed;
  // Another thread cannot take the mutex while this thread holds it, even through the other
  // handle.
  auto t = Thread::start([&] { other = again->wait(20); });
  t->wait(kInfinite);
  EXPECT_EQ(other, WaitResult::Timeout);
  EXPECT_TRUE(mutex->release());
  EXPECT_TRUE(again->release());
  // Two acquisitions take two releases; a third release fails with kErrorNotOwner.
  EXPECT_FALSE(mutex->release());
  EXPECT_EQ(lastError(), kErrorNotOwner);
  t = Thread::start([&] {
    other = again->wait(1000);
    again->release();
  });
  t->wait(kInfinite);
  EXPECT_EQ(other, WaitResult::Signalled);
}

TEST_F(RootTest, OpeningAMissingObjectFails) {
  EXPECT_EQ(Mutex::open("Global\\none"), nullptr);
  EXPECT_EQ(lastError(), kErrorFileNotFound);
  EXPECT_EQ(Event::open("Global\\none"), nullptr);
  EXPECT_EQ(Section::open("Global\\none"), nullptr);
}

TEST_F(RootTest, ObjectsOfTwoRootsNeverMeet) {
  auto here = Section::create("Global\\shared", 16);
  here->data()[0] = 0x5A;
  {
    // TempRoot gives this scope a second root, so the same name makes a fresh, zero-filled
    // section.
    testing::TempRoot other;
    bool existed = true;
    auto there = Section::create("Global\\shared", 16, &existed);
    EXPECT_FALSE(existed);
    EXPECT_EQ(there->data()[0], 0);
  }
}

TEST_F(RootTest, ManualResetEventStaysSignalledUntilReset) {
  auto event = Event::create("Global\\Q7310_DOWNLOAD_PORT1");
  auto same = Event::open("Global\\Q7310_DOWNLOAD_PORT1");
  ASSERT_NE(same, nullptr);
  EXPECT_FALSE(same->isSignalled());
  EXPECT_EQ(same->wait(10), WaitResult::Timeout);
  event->set();
  EXPECT_EQ(same->wait(0), WaitResult::Signalled);
  EXPECT_EQ(same->wait(0), WaitResult::Signalled);
  event->reset();
  EXPECT_FALSE(same->isSignalled());
  auto unnamed = Event::create("", true);
  EXPECT_TRUE(unnamed->isSignalled());
}

TEST_F(RootTest, SectionTellsWhetherItExistedAndLastCloseRemovesIt) {
  bool existed = true;
  auto first = Section::create("Global\\ZEL_S7310_MAPPING_PORT1", 376, &existed);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_EQ(first->size(), 376u);
  first->data()[100] = 42;
  auto second = Section::create("Global\\ZEL_S7310_MAPPING_PORT1", 376, &existed);
  EXPECT_TRUE(existed);
  EXPECT_EQ(second->data()[100], 42);
  // Creating an existing section with a different size fails.
  EXPECT_EQ(Section::create("Global\\ZEL_S7310_MAPPING_PORT1", 1000), nullptr);
  EXPECT_EQ(listSections(), std::vector<std::string>{"Global\\ZEL_S7310_MAPPING_PORT1"});
  first.reset();
  EXPECT_EQ(Section::open("Global\\ZEL_S7310_MAPPING_PORT1")->data()[100], 42);
  second.reset();
  // Once both handles are closed the section is gone, and a new create starts zero-filled.
  EXPECT_EQ(Section::open("Global\\ZEL_S7310_MAPPING_PORT1"), nullptr);
  auto fresh = Section::create("Global\\ZEL_S7310_MAPPING_PORT1", 376, &existed);
  EXPECT_FALSE(existed);
  EXPECT_EQ(fresh->data()[100], 0);
}

TEST_F(RootTest, RefusedGlobalSectionsStillOpenExistingOnes) {
  auto existing = Section::create("Global\\ZEL_S7310_MAPPING_OLD", 376);
  setGlobalSectionCreationRefused(true);
  // While creation is refused, only creating a new Global section fails. Existing ones still open,
  // and local names and other object kinds are unaffected.
  EXPECT_EQ(Section::create("Global\\ZEL_S7310_MAPPING_NEW", 376), nullptr);
  EXPECT_EQ(lastError(), kErrorAccessDenied);
  bool existed = false;
  auto opened = Section::create("Global\\ZEL_S7310_MAPPING_OLD", 376, &existed);
  EXPECT_NE(opened, nullptr);
  EXPECT_TRUE(existed);
  EXPECT_NE(Section::create("ZEL_S7310_MAPPING_NEW", 376), nullptr);  // local names stay allowed
  EXPECT_NE(Mutex::create("Global\\ZEL_S7310_MUTEX_NEW"), nullptr);
  setGlobalSectionCreationRefused(false);
  EXPECT_NE(Section::create("Global\\ZEL_S7310_MAPPING_NEW", 376), nullptr);
}

TEST_F(RootTest, MutexHeldByADeadProcessIsAbandonedToTheNextWaiter) {
  const std::string name = "Global\\Q7310_MUTEX_DEAD";
  auto ready = Event::create(name + ".ready");
  auto mutex = Mutex::create(name);
  // The child signals the ready event while holding the mutex and exits 0 without releasing it,
  // which leaves the mutex abandoned.
  ASSERT_EQ(runChild({"hold-mutex", name}), 0u);
  ASSERT_TRUE(ready->isSignalled());
  EXPECT_EQ(mutex->wait(5000), WaitResult::Abandoned);
  // Owned now, and usable as usual afterwards.
  EXPECT_TRUE(mutex->release());
  EXPECT_EQ(mutex->wait(0), WaitResult::Signalled);
  EXPECT_TRUE(mutex->release());
}

TEST_F(RootTest, MutexHeldByAnEndedThreadIsAbandoned) {
  auto mutex = Mutex::create("");
  auto t = Thread::start([&] { mutex->wait(kInfinite); });
  t->wait(kInfinite);
  // A thread that ends while owning the mutex abandons it, just as a dead process does.
  EXPECT_EQ(mutex->wait(1000), WaitResult::Abandoned);
  mutex->release();
}

TEST_F(RootTest, SectionWrittenByOneProcessIsReadByAnother) {
  const std::string name = "Global\\ZEL_S7310_MAPPING_X";
  auto ready = Event::create(name + ".ready");
  auto done = Event::create(name + ".done");
  auto writer = Process::start(childProgram(), {"write-section", name, "hello from the writer"});
  ASSERT_NE(writer, nullptr);
  ASSERT_EQ(ready->wait(20000), WaitResult::Signalled);
  auto section = Section::open(name, 64);
  ASSERT_NE(section, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(section->data()), "hello from the writer");
  // A second child reads the same section and is expected to exit 0 on finding the text.
  EXPECT_EQ(runChild({"read-section", name}), 0u);
  done->set();
  ASSERT_EQ(writer->wait(20000), WaitResult::Signalled);
  EXPECT_EQ(writer->exitCode(), 0u);
  // We still hold it: it lives on after the writer ended...
  EXPECT_EQ(section->data()[0], 'h');
  section.reset();
  // ...and our close, the last, removed it.
  EXPECT_EQ(runChild({"read-section", name}), 3u);
}

TEST_F(RootTest, SectionOfADeadProcessIsGoneForTheNextCreator) {
  const std::string name = "Global\\left_behind";
  auto ready = Event::create(name + ".ready");
  auto writer = Process::start(childProgram(), {"write-section", name, "stale"});
  ASSERT_EQ(ready->wait(20000), WaitResult::Signalled);
  // Killing the writer leaves no handle in any process, so its section must not outlive it.
  ASSERT_TRUE(writer->terminate());
  writer->wait(20000);
  bool existed = true;
  auto section = Section::create(name, 64, &existed);
  EXPECT_FALSE(existed);
  EXPECT_EQ(section->data()[0], 0);
}

}  // namespace
}  // namespace q7310::os
