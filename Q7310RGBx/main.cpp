// Q7310RGBx: color matching of one page for a caller that cannot load the
// color filter engine itself. The caller names the page's sections by an
// identifier, the first token of the command line; the result is the exit code.
#include <string>
#include <vector>

#include "Q7310RGBx/host.h"
#include "Q7310RGBx/interop_record.h"
#include "common/debug_log.h"

int main(int argc, char** argv) {
  std::vector<std::string> tokens;
  for (int i = 0; i < argc; ++i) tokens.emplace_back(argv[i]);
  // An empty command line reaches the program as one empty token.
  if (tokens.size() == 1 && tokens[0].empty()) tokens.clear();
  try {
    q7310::DebugLog log("q7310rgbx");
    return q7310::rgbx::runHost(tokens, log);
  } catch (...) {
    return q7310::rgbx::kHostNoFilterOrNoSection;
  }
}
