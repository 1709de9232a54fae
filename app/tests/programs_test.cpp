// The front end's programs as a user starts them: every program and command
// answers --help and --version with 0 and bad options with 2, and the demo
// never empties a folder it did not make.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/process.h"
#include "testing/temp_root.h"

namespace q7310::app {
namespace {

namespace fs = std::filesystem;

class ProgramsTest : public testing::RootTest {
 protected:
  // The program's exit code (a hung or unstartable program fails the test).
  uint32_t run(const std::string& program, const std::vector<std::string>& args) {
    auto process = os::Process::start(program, args);
    EXPECT_TRUE(process) << program;
    if (!process) return 999;
    EXPECT_EQ(process->wait(60'000), os::WaitResult::Signalled) << program;
    return process->exitCode().value_or(999);
  }
};

TEST_F(ProgramsTest, HelpVersionAndBadOptionsEverywhere) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    uint32_t exit;
  };
  const Case cases[] = {
      {"q7310", {"--help"}, 0},
      {"q7310", {"--version"}, 0},
      {"q7310", {}, 2},
      {"q7310", {"frobnicate"}, 2},
      {"q7310", {"print", "--help"}, 0},
      {"q7310", {"print", "--version"}, 0},
      {"q7310", {"print", "--copies", "0", "a.jpg"}, 2},
      {"q7310", {"status", "--help"}, 0},
      {"q7310", {"status", "--version"}, 0},
      {"q7310", {"status", "--interval", "0"}, 2},
      {"q7310", {"status", "--bogus"}, 2},
      {"q7310", {"demo", "--help"}, 0},
      {"q7310", {"demo", "--version"}, 0},
      {"q7310", {"demo", "some-folder"}, 2},
      {"q7310", {"demo", "--bogus"}, 2},
      {"q7310-printer", {"--help"}, 0},
      {"q7310-printer", {"--version"}, 0},
      {"q7310-printer", {"--port", "0"}, 2},
      {"q7310-printer", {"--port", "12x"}, 2},
      {"q7310-printer", {"--speed", "0"}, 2},
      {"q7310-printer", {"--remaining", "-1"}, 2},
      {"q7310-printer", {"--ribbon", "5x7"}, 2},
      {"q7310-printer", {"--firmware", "4=1.00"}, 2},
      {"q7310-printer", {"--serial", "123456789"}, 2},
      {"q7310-printer", {"--error", "gremlins"}, 2},
      {"q7310-printer", {"stray"}, 2},
  };
  for (const Case& c : cases) {
    std::string line = c.program;
    for (const std::string& a : c.args) line += " " + a;
    SCOPED_TRACE(line);
    EXPECT_EQ(run(c.program, c.args), c.exit);
  }
  // "demo --help" shows help; it does not make a folder named --help.
  EXPECT_FALSE(fs::exists("--help"));
  EXPECT_FALSE(fs::exists("some-folder"));
}

TEST_F(ProgramsTest, TheDemoLeavesAFolderItDidNotMakeAlone) {
  fs::path home = root_.path() / "home";
  fs::create_directories(home / "photos");
  std::ofstream(home / "photos" / "wedding.jpg") << "precious";
  EXPECT_EQ(run("q7310", {"demo", "--root", home.string()}), 1u);
  EXPECT_TRUE(fs::exists(home / "photos" / "wedding.jpg"));
  // A file in the way is no root either.
  EXPECT_EQ(run("q7310", {"demo", "--root", (home / "photos" / "wedding.jpg").string()}), 1u);
  EXPECT_TRUE(fs::exists(home / "photos" / "wedding.jpg"));
}

}  // namespace
}  // namespace q7310::app
