// q7310 status: shows the status the port monitor publishes for its ports.
#include <cstdio>

#include "app/commands.h"

namespace q7310::app {

int runStatus(const std::vector<std::string>&) {
  std::fprintf(stderr, "q7310 status: not available in this build yet\n");
  return 2;
}

}  // namespace q7310::app
