// The printer lock: between tools, with the print path's objects of the
// printer's port, and without its named objects.
#include <gtest/gtest.h>

#include <functional>

#include "Q7310IO/tests/io_fixture.h"
#include "platform/os/clock.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/thread.h"

namespace q7310::io::testing {
namespace {

class LocksTest : public IoTest {
 protected:
  // Runs hold on another thread: it takes something, says so, keeps it until
  // released, then gives it back.
  struct Holder {
    std::unique_ptr<os::Event> held = os::Event::create("");
    std::unique_ptr<os::Event> release = os::Event::create("");
    std::unique_ptr<os::Thread> thread;
    ~Holder() {
      release->set();
      if (thread) thread->wait(os::kInfinite);
    }
  };
  std::unique_ptr<Holder> hold(std::function<void()> take, std::function<void()> give) {
    auto h = std::make_unique<Holder>();
    Holder* raw = h.get();
    h->thread = os::Thread::start([raw, take, give] {
      take();
      raw->held->set();
      raw->release->wait(os::kInfinite);
      give();
    });
    EXPECT_EQ(h->held->wait(60000), os::WaitResult::Signalled);
    return h;
  }
};

TEST_F(LocksTest, BetweenTools) {
  plugPrinter("TOOLS", 0);
  TornikPrinter* mine = open(printerPath("TOOLS"));
  TornikPrinter* other = open(printerPath("TOOLS"));

  EXPECT_EQ(Tornik_PrinterIsLocked(mine), 0);
  // ... and the mutex was left free: another thread takes it at once.
  auto holder = hold([&] { EXPECT_EQ(Tornik_PrinterLock(other, 0), 0); }, [&] { Tornik_PrinterUnlock(other); });
  EXPECT_EQ(Tornik_PrinterIsLocked(mine), 1);
  uint64_t before = os::tickCount64();
  EXPECT_EQ(Tornik_PrinterLock(mine, 2000), TORNIK_WAIT_TIMEOUT);
  EXPECT_GE(os::tickCount64() - before, 2000u);
  uint8_t status[TORNIK_STATUS_SIZE];
  EXPECT_EQ(Tornik_GetPrinterStatus(mine, status), TORNIK_LOCKED);
  uint8_t block[TORNIK_BLOCK_BUFFER_SIZE];
  EXPECT_EQ(Tornik_GetImageCorrection(mine, block), TORNIK_LOCKED);
  holder.reset();
  EXPECT_EQ(Tornik_GetPrinterStatus(mine, status), 0);

  std::string log = root_.debugLog("q7310io.log");
  EXPECT_NE(log.find("#### Tornik_PrinterLock:: WAIT_TIMEOUT[2.0000]"), std::string::npos);
  EXPECT_NE(log.find("Tornik_GetPrinterStatus () --> Printer is locked."), std::string::npos);
  EXPECT_NE(log.find("ERROR: PRINTER IS LOCKED."), std::string::npos);

  // The library's own download mark.
  EXPECT_EQ(Tornik_PrinterLockDownload(mine), 0);
  EXPECT_EQ(Tornik_PrinterIsLockedDownload(other), 1);
  EXPECT_EQ(Tornik_PrinterIsLocked(other), 0);
  EXPECT_EQ(Tornik_PrinterUnlockDownload(mine), 0);
  EXPECT_EQ(Tornik_PrinterIsLockedDownload(other), 0);
}

TEST_F(LocksTest, WithThePrintPathOfItsPort) {
  plugPrinter("PORTED", 1);
  TornikPrinter* h = open(printerPath("PORTED"));
  // The port monitor's objects for Q7310_001, as it makes them.
  auto monitorMutex = os::Mutex::create("Global\\Q7310_MUTEX_Q7310_001");
  auto monitorDownload = os::Event::create("Global\\Q7310_DOWNLOAD_Q7310_001");
  ASSERT_TRUE(monitorMutex && monitorDownload);

  // The monitor exchanges a command: the tool waits for it.
  {
    auto monitor = hold([&] { monitorMutex->wait(os::kInfinite); }, [&] { monitorMutex->release(); });
    EXPECT_EQ(Tornik_PrinterIsLocked(h), 1);
    uint8_t media[TORNIK_MEDIA_SIZE];
    EXPECT_EQ(Tornik_GetMediaInformation(h, media), TORNIK_LOCKED);
  }
  // A page downloads (the monitor holds no mutex then): nothing may be sent.
  monitorDownload->set();
  EXPECT_EQ(Tornik_PrinterIsLockedDownload(h), 1);
  uint64_t before = os::tickCount64();
  EXPECT_EQ(Tornik_PrinterLock(h, 3000), TORNIK_WAIT_TIMEOUT);
  EXPECT_GE(os::tickCount64() - before, 3000u);
  // The lock let the port go again while it waited.
  EXPECT_EQ(Tornik_PrinterIsLocked(h), 0);

  // The download ends two seconds on: the lock is granted then.
  auto ender = os::Thread::start([&] {
    os::sleepMs(2000);
    monitorDownload->reset();
  });
  before = os::tickCount64();
  EXPECT_EQ(Tornik_PrinterLock(h, 5000), 0);
  uint64_t waited = os::tickCount64() - before;
  EXPECT_GE(waited, 2000u);
  EXPECT_LT(waited, 3000u);
  // Held by the tool, the port's mutex keeps the monitor from its next command.
  auto tryMonitor = os::Thread::start([&] { EXPECT_EQ(monitorMutex->wait(0), os::WaitResult::Timeout); });
  tryMonitor->wait(os::kInfinite);
  Tornik_PrinterUnlock(h);
  ender->wait(os::kInfinite);
  auto monitorAgain = os::Thread::start([&] {
    EXPECT_EQ(monitorMutex->wait(0), os::WaitResult::Signalled);
    monitorMutex->release();
  });
  monitorAgain->wait(os::kInfinite);
}

TEST_F(LocksTest, WithoutItsNamedObjectsNothingIsLocked) {
  // A key so long that no object name can be made of it.
  std::string key(240, 'K');
  plugPrinter(key, 0);
  TornikPrinter* h = open(printerPath(key));
  ASSERT_NE(h, nullptr);
  EXPECT_NE(root_.debugLog("q7310io.log").find("#### CREATEMUTEX FAILED["), std::string::npos);
  EXPECT_EQ(Tornik_PrinterLock(h, 100), TORNIK_WAIT_FAILED);
  uint8_t status[TORNIK_STATUS_SIZE];
  EXPECT_EQ(Tornik_GetPrinterStatus(h, status), TORNIK_LOCKED);
  EXPECT_NE(root_.debugLog("q7310io.log").find("#### Tornik_PrinterLock:: #### NULL ####"), std::string::npos);
}

}  // namespace
}  // namespace q7310::io::testing
