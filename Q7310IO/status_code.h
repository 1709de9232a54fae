// The library's own classification of a status answer (TornikStatusCode):
// the class in the top 4 bits (1 ready, 2 error, 3 busy), the detail below;
// 0 for a state it does not know.
#pragma once

#include <cstdint>

#include "common/protocol/printer_protocol.h"

namespace q7310::io {

uint32_t tornikStatusCode(const protocol::CommandResponse& response);
constexpr uint32_t statusClass(uint32_t code) { return code >> 28; }

}  // namespace q7310::io
