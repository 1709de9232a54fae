// The status monitor against the real print path: the emulated printer and the
// printing application each in their own process, the monitor's model in this
// one beside `q7310 monitor` in another. Real processes run in real time, so
// this test waits on conditions in real time (with generous limits).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "VLTMON/status_monitor.h"
#include "VLTMON/tests/recording_window.h"
#include "app/install/package_install.h"
#include "app/picture.h"
#include "common/le.h"
#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/usb/usb.h"
#include "testing/temp_root.h"

namespace q7310::app {
namespace {

namespace fs = std::filesystem;
using vltmon::SlotView;

std::string program(const char* name) { return (testing::buildOutputFolder() / name).string(); }

// Waits in real time until done() holds or limitMs pass; done() is asked
// every 5 ms.
template <typename Done>
bool waitUntil(Done done, int limitMs = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

uint32_t runToEnd(const std::string& name, const std::vector<std::string>& args) {
  auto process = os::Process::start(program(name.c_str()), args);
  if (!process) return 999;
  waitUntil([&] { return process->exitCode().has_value(); }, 120000);
  return process->exitCode().value_or(999);
}

class MonitorEndToEndTest : public testing::RootTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(install::installPackage().error.empty());
    Image image;
    image.width = 300;
    image.height = 200;
    image.bgr.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
    for (size_t i = 0; i < image.bgr.size(); ++i) image.bgr[i] = static_cast<uint8_t>(i * 7 / 3);
    std::string error;
    picture_ = (root_.path() / "picture.png").string();
    ASSERT_TRUE(savePng(picture_, image, error)) << error;
  }

  // The record of the one printer, as the model's last copy.
  share::StatusShare state() {
    auto slots = monitor_.slots();
    return slots.empty() ? share::StatusShare{} : share::decodeStatusShare(slots[0].record);
  }
  vltmon::Summary summary() {
    std::vector<share::Record> records;
    for (const SlotView& slot : monitor_.slots()) records.push_back(slot.record);
    return vltmon::summarize(records);
  }

  std::string picture_;
  vltmon::RecordingWindow window_{false};
  vltmon::StatusMonitor monitor_{window_};
};

TEST_F(MonitorEndToEndTest, SeesAJobBusyThenIdleACoverOpenAndThePrinterGone) {
  auto printer = os::Process::start(program("q7310-printer"), {"--port", "1", "--ribbon", "6x8", "--speed", "4"});
  ASSERT_NE(printer, nullptr);
  ASSERT_TRUE(waitUntil([] { return !usb::presentInterfaces(usb::kPrinterInterfaceClass).empty(); }));

  monitor_.setHideWhenIdle(true);   // so that only attention shows the window
  monitor_.setShowWhenBusy(false);
  monitor_.startUp();
  ASSERT_EQ(monitor_.printerCount(), 1u);
  ASSERT_TRUE(waitUntil([&] { return state().connected == 1; }));

  const fs::path lines = root_.path() / "monitor.txt";
  auto view = os::Process::start("/bin/sh", {"-c", "exec '" + program("q7310") + "' monitor > '" + lines.string() + "'"});
  ASSERT_NE(view, nullptr);

  // Three sheets: the third waits for a free bank while the first prints.
  std::vector<std::string> print = {"print", "--printer-port", "1", "--output", (root_.path() / "out").string()};
  for (int i = 0; i < 6; ++i) print.push_back(picture_);
  auto job = os::Process::start(program("q7310"), print);
  ASSERT_NE(job, nullptr);
  bool busy = false;
  ASSERT_TRUE(waitUntil([&] {
    busy = busy || summary().busy;
    return busy && job->exitCode().has_value();
  }, 120000));
  EXPECT_EQ(job->exitCode(), 0u);
  EXPECT_TRUE(waitUntil([&] { return !summary().busy; }));
  EXPECT_EQ(window_.count("show"), 0u);  // busy alone does not show it here

  // The cover opened: the next job finds it, and the window comes up.
  ASSERT_EQ(runToEnd("q7310-printer", {"--port", "1", "--control", "error cover-open"}), 0u);
  job = os::Process::start(program("q7310"), {"print", "--printer-port", "1", "--output",
                                              (root_.path() / "out").string(), picture_});
  EXPECT_TRUE(waitUntil([&] { return summary().attention && window_.count("show") == 1; }));
  EXPECT_EQ(state().statusCode >> 16, 0x0204u);
  ASSERT_EQ(runToEnd("q7310-printer", {"--port", "1", "--control", "clear cover-open"}), 0u);
  EXPECT_TRUE(waitUntil([&] { return job->exitCode().has_value(); }, 120000));

  // The printer's process ends: its device is gone.
  printer->terminate();
  EXPECT_TRUE(waitUntil([&] { return state().connected == 0; }));

  ::kill(static_cast<pid_t>(view->id()), SIGINT);  // ends as Ctrl-C does: the counters are kept
  EXPECT_TRUE(waitUntil([&] { return view->exitCode().has_value(); }));
  EXPECT_EQ(view->exitCode(), 0u);
  const std::string seen = os::readTextFile(lines.string()).value_or("");
  for (const char* text : {": PRINTING, PANEL ", ": IDLE", ": COVER OPEN", ": OFFLINE"}) {
    EXPECT_NE(seen.find(text), std::string::npos) << text << " not in\n" << seen;
  }
  monitor_.shutDown();
}

}  // namespace
}  // namespace q7310::app
