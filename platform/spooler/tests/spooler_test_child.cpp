// A second process for the spooler's cross-process tests.
//   add-printer NAME PORT DRIVER   add a printer to the root's store
//   ports-changed FLAGS            report a port change (decimal flags)
#include <cstdlib>
#include <string>

#include "platform/spooler/notifications.h"
#include "platform/spooler/printers.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string command = argv[1];
  if (command == "add-printer" && argc == 5) {
    return q7310::spooler::addPrinter({argv[2], argv[3], argv[4]}) ? 0 : 1;
  }
  if (command == "ports-changed") {
    q7310::spooler::notifyPortChange(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
    return 0;
  }
  return 2;
}
