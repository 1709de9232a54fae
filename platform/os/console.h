// The program's console.
#pragma once

#include "platform/os/api.h"

namespace q7310::os {

// Whether standard output is a terminal (so text may be redrawn in place),
// rather than a file or a pipe. Never blocks.
Q7310_OS_API bool standardOutputIsTerminal();
// The same for standard error (where a progress line is redrawn).
Q7310_OS_API bool standardErrorIsTerminal();

}  // namespace q7310::os
