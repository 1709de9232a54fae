// Which spooler port reports a printer: each port "Q7310_001" to "Q7310_007"
// is asked, through its transceiver, for the device it serves.
#pragma once

#include <string>
#include <string_view>

#include "Q7310IO/internal.h"

namespace q7310::io {

// The port whose transceiver answers "GetDeviceID" with key (ignoring
// case); empty when none does or the key is empty.
std::string findPort(std::string_view key);
// The same, remembered in the context by enumeration (asked anew when the
// context has not seen the key).
std::string portOfKey(Context* context, std::string_view key);
void rememberPort(Context* context, std::string_view key, const std::string& port);

}  // namespace q7310::io
