// q7310 print against a printer that dies in the middle of a page and comes
// back: the real programs, each in its own process, as a user would run
// them. The job must end with every page printed whole on the printer that
// came back, never hang and never send the rest of a page to a printer that
// no longer waits for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/picture.h"
#include "outside/printer/emulator/socket_link.h"
#include "platform/os/clock.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/process.h"
#include "testing/temp_root.h"

namespace q7310::app {
namespace {

namespace fs = std::filesystem;

constexpr int kPort = 5;

// A picture of a 6 x 8 page's shape, each one different.
std::string writePicture(const fs::path& folder, int n) {
  Image image;
  image.width = 600;
  image.height = 800;
  image.bgr.resize(static_cast<size_t>(image.width) * image.height * 3);
  for (size_t i = 0; i < image.bgr.size(); ++i) image.bgr[i] = static_cast<uint8_t>(i * (n + 3) / 7);
  std::string path = (folder / ("page" + std::to_string(n) + ".png")).string();
  std::string error;
  EXPECT_TRUE(savePng(path, image, error)) << error;
  return path;
}

class PrinterRestartTest : public q7310::testing::RootTest {
 protected:
  // Starts q7310-printer on the port and waits until it listens.
  std::unique_ptr<os::Process> startPrinter(const std::string& name) {
    auto ready = os::Event::create(name);
    auto program = os::Process::start("q7310-printer", {"--port", std::to_string(kPort), "--ribbon", "6x8",
                                                         "--speed", "20", "--ready-event", name});
    EXPECT_TRUE(program);
    EXPECT_EQ(ready->wait(30'000), os::WaitResult::Signalled);
    return program;
  }
  std::string prints() {
    auto link = printer::SocketLink::connect(printer::printerEndpoint(kPort));
    if (!link) return "";
    return link->control("prints").value_or("");
  }
};

TEST_F(PrinterRestartTest, APrinterThatDiesDuringADownloadAndComesBackGetsEveryPageWhole) {
  std::vector<std::string> args = {"print", "--printer-port", std::to_string(kPort), "--size", "6x8",
                                   "--ready-timeout", "60", "--output", (root_.path() / "out").string()};
  for (int n = 1; n <= 3; ++n) args.push_back(writePicture(root_.path(), n));

  auto first = startPrinter("printer-first");
  ASSERT_TRUE(first);
  auto job = os::Process::start("q7310", args);
  ASSERT_TRUE(job);

  // The first page's image data is on its way: the printer goes, as if
  // switched off, in the middle of it.
  const uint64_t deadline = os::tickCount64() + 120'000;
  bool midway = false;
  while (!midway && os::tickCount64() < deadline && job->wait(0) == os::WaitResult::Timeout) {
    const std::string list = prints();
    const size_t data = list.find(" data=");
    midway = data != std::string::npos && list.compare(data, 8, " data=0 ") != 0 &&
             list.find("incomplete") != std::string::npos;
    if (!midway) os::sleepMs(1);
  }
  ASSERT_TRUE(midway) << "no download was seen";
  ASSERT_TRUE(first->terminate());
  first->wait(10'000);

  // Back on the same port a little later, with nothing of the old print.
  os::sleepMs(2000);
  auto second = startPrinter("printer-second");
  ASSERT_TRUE(second);

  const os::WaitResult ended = job->wait(180'000);
  if (ended != os::WaitResult::Signalled) job->terminate();
  ASSERT_EQ(ended, os::WaitResult::Signalled) << "q7310 print hung";
  EXPECT_EQ(job->exitCode(), 0u);

  // Every page, whole, on the printer that came back; nothing half sent.
  const std::string list = prints();
  EXPECT_EQ(list.rfind("OK 3", 0), 0u) << list;
  EXPECT_EQ(list.find("incomplete"), std::string::npos) << list;
  size_t whole = 0;
  for (size_t at = list.find(" complete"); at != std::string::npos; at = list.find(" complete", at + 1)) ++whole;
  EXPECT_EQ(whole, 3u) << list;
  second->terminate();
  second->wait(10'000);
}

}  // namespace
}  // namespace q7310::app
