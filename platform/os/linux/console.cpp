/*
 * Tells whether standard output and standard error each reach a terminal.
 */
#include "platform/os/console.h"

#include <unistd.h>

namespace q7310::os {

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace q7310::os
