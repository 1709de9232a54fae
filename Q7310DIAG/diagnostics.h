// The diagnostics program: start-up with the printer I/O library (its
// messages when the library, the printer list or a printer is missing), the
// dialog the arguments choose, and the clean-up.
#pragma once

#include <string>
#include <string_view>

#include "Q7310DIAG/printer_library.h"

namespace q7310::diag {

// Runs the program on the process's host; library is nullptr when it could
// not be loaded. Returns the exit code: 0 after a dialog, 1 when the
// program had to end at start-up.
int runDiagnostics(std::string_view arguments, PrinterLibrary* library);

// The program's whole argument string from its command line's tokens.
std::string argumentString(int argc, char** argv);

}  // namespace q7310::diag
