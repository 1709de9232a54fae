// The color host's one run: the page named by the identifier is color matched
// in place in its shared section by the color and image module's Q7310_ICM.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace q7310 {
class DebugLog;
}

namespace q7310::rgbx {

// tokens: the whole command line, the identifier first. Returns the result
// (HostResult, or Q7310_ICM's own result), logged to log.
int32_t runHost(std::span<const std::string> tokens, DebugLog& log);

}  // namespace q7310::rgbx
