/*
 * Checks that outputDebugString reaches a listener set with setDebugOutputListener and the file
 * named by Q7310_DEBUG_OUTPUT, and that it still returns normally when neither is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/debug_output.h"
#include "testing/temp_root.h"

namespace q7310::os {
namespace {

using testing::RootTest;

TEST_F(RootTest, DebugOutputReachesTheListenerAndTheWatchFile) {
  outputDebugString("nobody listens");  // must not fail

  std::vector<std::string> heard;
  setDebugOutputListener([&](std::string_view text) { heard.emplace_back(text); });
  const auto file = root_.path() / "debug.txt";
  setenv("Q7310_DEBUG_OUTPUT", file.c_str(), 1);
  outputDebugString("RecommandResult ( FAILED 1 )");
  outputDebugString("second\n");
  unsetenv("Q7310_DEBUG_OUTPUT");
  setDebugOutputListener({});
  outputDebugString("after");

  EXPECT_EQ(heard, (std::vector<std::string>{"RecommandResult ( FAILED 1 )", "second\n"}));
  std::ifstream in(file);
  std::stringstream content;
  content << in.rdbuf();
  // The file gets a newline after the first text but no second one after "second\n", and "after"
  // appears in neither place.
  EXPECT_EQ(content.str(), "RecommandResult ( FAILED 1 )\nsecond\n");
}

}  // namespace
}  // namespace q7310::os
