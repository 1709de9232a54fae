// The monitor as the system's library "usbmon.dll", which the spooler loads
// to reach a port's transceiver: InitializePrintMonitor returns the table.
#include "outside/usbmon/usbmon.h"
#include "platform/os/errors.h"

using namespace q7310;

extern "C" __attribute__((visibility("default"))) spooler::MonitorDescription* InitializePrintMonitor(
    const char16_t* registryRoot) {
  if (registryRoot == nullptr || *registryRoot == 0) {
    os::setLastError(os::kErrorInvalidParameter);
    return nullptr;
  }
  static spooler::MonitorDescription description{sizeof(spooler::MonitorTable), *usbmon::monitorTable()};
  return &description;
}
