// Facts about this machine that the package asks the system for.
#pragma once

#include <string>

#include "platform/os/api.h"

namespace q7310::os {

// The computer's name as the platform's network name gives it: upper case, at
// most 15 characters, without a domain ("PRINTROOM"). "LOCALHOST" when the
// system has none. Never blocks, never fails.
Q7310_OS_API std::string computerName();

}  // namespace q7310::os
