// The diagnostics dialogs on the toolkit host with a scripted printer I/O
// library holding known printers: what the screenshot test pictures.
//   diag_screens [arguments as the program takes them]
#include <cstdio>
#include <string>

#include "Q7310DIAG/diagnostics.h"
#include "Q7310DIAG/tests/scripted_library.h"
#include "platform/ui/toolkit_host.h"

int main(int argc, char** argv) {
  const std::string arguments = q7310::diag::argumentString(argc, argv);
  std::string error;
  auto host = q7310::ui::createToolkitHost(&error);
  if (!host) {
    std::fprintf(stderr, "diag_screens: %s\n", error.c_str());
    return 3;
  }
  q7310::ui::setCurrentHost(host.get());
  q7310::diag::ScriptedLibrary library;
  library.printers.resize(2);
  library.printers[1].devicePath = "second";
  library.printers[1].port = "";
  const int code = q7310::diag::runDiagnostics(arguments, &library);
  q7310::ui::setCurrentHost(nullptr);
  return code;
}
