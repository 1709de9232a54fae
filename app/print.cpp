// q7310 print FILE...: prints pictures through the whole print path.
#include <cstdio>

#include "app/commands.h"

namespace q7310::app {

int runPrint(const std::vector<std::string>&) {
  std::fprintf(stderr, "q7310 print: not available in this build yet\n");
  return 2;
}

}  // namespace q7310::app
