// Q7310DIAG: the diagnostics program. With the argument "-DeviceSettings" it
// shows the device settings dialog, otherwise the main dialog.
#include <cstdio>
#include <string>

#include "Q7310DIAG/diagnostics.h"
#include "Q7310DIAG/printer_library.h"
#include "platform/os/debug_output.h"
#include "platform/ui/toolkit_host.h"

int main(int argc, char** argv) {
  const std::string arguments = q7310::diag::argumentString(argc, argv);

  std::string error;
  auto host = q7310::ui::createToolkitHost(&error);
  if (!host) {
    std::fprintf(stderr, "Q7310DIAG: %s\n", error.c_str());
    return 1;
  }
  q7310::ui::setCurrentHost(host.get());
  auto library = q7310::diag::loadPrinterLibrary(&error);
  if (!library) q7310::os::outputDebugString("Q7310DIAG: " + error);
  const int code = q7310::diag::runDiagnostics(arguments, library.get());
  q7310::ui::setCurrentHost(nullptr);
  return code;
}
