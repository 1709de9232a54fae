// q7310 print as its own process, as a user runs it: a printer (its own
// process too) that stays in a fault while a page waits for a free print bank
// ends the job with 1, never a hang; Ctrl-C cancels the job and leaves
// nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/picture.h"
#include "outside/printer/emulator/socket_link.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/process.h"
#include "testing/temp_root.h"

namespace q7310::app {
namespace {

namespace fs = std::filesystem;

constexpr int kPort = 6;
// Far beyond what any of these runs takes; only a hang reaches it.
constexpr uint32_t kHangMs = 180'000;

class PrintProcessTest : public q7310::testing::RootTest {
 protected:
  std::string picture(int n) {
    Image image;
    image.width = 600;
    image.height = 800;
    image.bgr.resize(static_cast<size_t>(image.width) * image.height * 3);
    for (size_t i = 0; i < image.bgr.size(); ++i) image.bgr[i] = static_cast<uint8_t>(i * (n + 3) / 7);
    std::string path = (root_.path() / ("page" + std::to_string(n) + ".png")).string();
    std::string error;
    EXPECT_TRUE(savePng(path, image, error)) << error;
    return path;
  }
  std::string control(const std::string& command) {
    auto link = printer::SocketLink::connect(printer::printerEndpoint(kPort));
    if (!link) return "";
    return link->control(command).value_or("");
  }
  // Waits (real time, bounded) until done() holds or the process ended.
  template <typename Done>
  bool waitFor(os::Process& job, Done done) {
    const uint64_t deadline = os::tickCount64() + kHangMs;
    while (os::tickCount64() < deadline && job.wait(0) == os::WaitResult::Timeout) {
      if (done()) return true;
      os::sleepMs(20);
    }
    return false;
  }
  uint32_t exitOf(os::Process& job) {
    const os::WaitResult ended = job.wait(kHangMs);
    if (ended != os::WaitResult::Signalled) job.terminate();
    EXPECT_EQ(ended, os::WaitResult::Signalled) << "q7310 print hung";
    return job.exitCode().value_or(999);
  }
};

TEST_F(PrintProcessTest, AFaultHeldPastTheLimitWhileAPageWaitsForABankEndsTheJobWithOne) {
  auto ready = os::Event::create("printer-ready");
  auto printer = os::Process::start("q7310-printer", {"--port", std::to_string(kPort), "--ribbon", "6x8", "--speed",
                                                      "1", "--ready-event", "printer-ready"});
  ASSERT_TRUE(printer);
  ASSERT_EQ(ready->wait(30'000), os::WaitResult::Signalled);
  auto job = os::Process::start("q7310", {"print", "-d", std::to_string(kPort), "--size", "6x8", "--ready-timeout",
                                          "5", "--output", (root_.path() / "out").string(), picture(1), picture(2),
                                          picture(3)});
  ASSERT_TRUE(job);

  // Both banks hold a print (the first printing, the second waiting): the
  // third page waits for a bank. Then the cover opens and stays open.
  const bool banksFull = waitFor(*job, [&] {
    const std::string list = control("prints");
    size_t whole = 0;
    for (size_t at = list.find(" complete"); at != std::string::npos; at = list.find(" complete", at + 1)) ++whole;
    return whole >= 2;
  });
  ASSERT_TRUE(banksFull) << control("prints");
  EXPECT_EQ(control("error cover-open"), "OK");

  EXPECT_EQ(exitOf(*job), 1u);
  // The third print never reached the printer.
  EXPECT_EQ(control("prints").rfind("OK 2", 0), 0u) << control("prints");
  printer->terminate();
  printer->wait(10'000);
}

// The README's recipe: q7310-printer holds a 4 x 6 ribbon by default; the
// front end asks it what it holds and prints for that ribbon (no 4 x 6
// pairs), and refuses a size it cannot print before anything goes out.
TEST_F(PrintProcessTest, TheFrontEndPrintsForTheRibbonThePrinterHolds) {
  auto ready = os::Event::create("printer-ready");
  auto printer = os::Process::start("q7310-printer", {"--port", std::to_string(kPort), "--speed", "100",
                                                      "--ready-event", "printer-ready"});
  ASSERT_TRUE(printer);
  ASSERT_EQ(ready->wait(30'000), os::WaitResult::Signalled);
  const std::string out = (root_.path() / "out").string();
  auto refused = os::Process::start("q7310", {"print", "-d", std::to_string(kPort), "--size", "6x8", "--output", out,
                                              picture(1)});
  ASSERT_TRUE(refused);
  EXPECT_EQ(exitOf(*refused), 1u);
  EXPECT_EQ(control("prints").rfind("OK 0", 0), 0u);

  auto job = os::Process::start("q7310", {"print", "-d", std::to_string(kPort), "--output", out, picture(1), picture(2)});
  ASSERT_TRUE(job);
  EXPECT_EQ(exitOf(*job), 0u);
  const std::string list = control("prints");
  EXPECT_EQ(list.rfind("OK 2", 0), 0u) << list;
  EXPECT_EQ(list.find("1844x2492"), std::string::npos) << list;  // no pair on a 4 x 6 ribbon
  printer->terminate();
  printer->wait(10'000);
}

TEST_F(PrintProcessTest, CtrlCCancelsTheJobAndLeavesNothingBehind) {
  const fs::path out = root_.path() / "out";
  auto job = os::Process::start("q7310", {"print", "--size", "6x8", "--printer-speed", "1", "--output", out.string(),
                                          picture(1), picture(2), picture(3)});
  ASSERT_TRUE(job);
  auto spoolFiles = [&] {
    std::vector<std::string> files;
    for (const std::string& name : os::listFolder("C:\\Windows\\System32\\spool\\PRINTERS")) {
      if (name.find(".SPL") != std::string::npos || name.find(".SHD") != std::string::npos) files.push_back(name);
    }
    return files;
  };
  // The job is queued (its shadow file is written) and going out.
  const bool queued = waitFor(*job, [&] {
    for (const std::string& f : spoolFiles()) {
      if (f.find(".SHD") != std::string::npos) return true;
    }
    return false;
  });
  ASSERT_TRUE(queued);
  ASSERT_TRUE(job->interrupt());
  EXPECT_EQ(exitOf(*job), 130u);
  EXPECT_TRUE(spoolFiles().empty());
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(out, ec)) {
    EXPECT_EQ(e.path().filename().string().rfind(".printing-", 0), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace q7310::app
