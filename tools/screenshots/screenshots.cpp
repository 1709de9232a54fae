// q7310-screenshots: pictures of every window of the system, shown for real
// on a private X server against emulated printers whose serial numbers,
// firmware and media are known, written as PNG files into a folder
// (./x screenshots writes them into docs/pictures).
//
//   q7310-screenshots [--keep] FOLDER    (--keep: leave the run's root and pictures)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/install/package_install.h"
#include "platform/os/paths.h"
#include "testing/printer_process.h"
#include "testing/xserver.h"

namespace fs = std::filesystem;
using namespace q7310;

namespace {

struct Picture {
  const char* file;                // the PNG written into the folder
  std::vector<std::string> args;   // the program's arguments
  const char* shot;                // the name the screenshot run gives it
};

int fail(const std::string& message) {
  std::fprintf(stderr, "q7310-screenshots: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool keep = argc == 3 && std::string(argv[1]) == "--keep";
  if (argc != 2 && !keep) {
    std::fprintf(stderr, "usage: q7310-screenshots [--keep] FOLDER\n");
    return 2;
  }
  const fs::path target = fs::absolute(argv[argc - 1]);
  std::string pattern = (fs::temp_directory_path() / "q7310-screenshots-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return fail("no temporary folder");
  const fs::path work = pattern;
  os::setRoot(work / "root");

  install::InstallOptions options;
  options.ribbonType = 1;
  if (auto installed = install::installPackage(options); !installed) return fail(installed.error);

  int code = 0;
  {
    // A printer on the system's port with a 6 x 8 ribbon, and a second one
    // with older main firmware and a 4 x 6 ribbon.
    testing::PrinterProcess first(1, {"--serial", "A10001", "--ribbon", "6x8", "--param63", "1", "--param84", "2"});
    testing::PrinterProcess second(2, {"--serial", "_B20002", "--ribbon", "4x6", "--firmware", "2=4.31"});
    if (!first.ok() || !second.ok()) return fail("the emulated printers did not start");
    std::string error;
    auto server = testing::XServer::start(work / "x", &error);
    if (!server) return fail(error);
    testing::Environment env = server->environment(work / "home");
    env.emplace_back("Q7310_UI_SCREENSHOTS", (work / "shots").string());
    const fs::path program = os::folderPath(os::Folder::DriverX64Version3) / "Q7310DIAG";
    if (!fs::exists(program)) return fail("the install did not place " + program.string());
    const Picture pictures[] = {
        {"diagnostics.png", {}, "veltrano-dpx-q7310-diagnostics"},
        {"device-settings.png", {"-DeviceSettings"}, "veltrano-dpx-q7310-device-settings"},
    };
    std::error_code ec;
    fs::create_directories(target, ec);
    for (const Picture& p : pictures) {
      const testing::RunResult run = testing::runProgram(program, p.args, env, 120);
      const fs::path shot = work / "shots" / (std::string(p.shot) + ".png");
      if (run.exitCode != 0 || !fs::exists(shot)) {
        code = fail(std::string("no picture for ") + p.file + " (" +
                    (run.exitCode ? "exit code " + std::to_string(*run.exitCode) : std::string("no exit code")) +
                    (run.timedOut ? ", timed out" : "") + "):\n" + run.output);
        continue;
      }
      fs::copy_file(shot, target / p.file, fs::copy_options::overwrite_existing, ec);
      if (ec) {
        code = fail("cannot write " + (target / p.file).string() + ": " + ec.message());
        continue;
      }
      std::printf("%s\n", (target / p.file).c_str());
    }
  }
  std::error_code ec;
  if (code == 0 && !keep) fs::remove_all(work, ec);
  else std::fprintf(stderr, "q7310-screenshots: the run's files are in %s\n", work.c_str());
  return code;
}
