// The color matching step handed to the color host (Q7310RGBx) in its own
// process: the page and its parameters go through two named sections, the
// host matches them in place and the page is read back only when the host
// says it ran. The route a build for 64-bit processes takes; here it is
// chosen by the registry or the build (see the README).
#pragma once

#include <cstdint>
#include <string>

#include "Q7310RGB/optimize_params.h"

namespace q7310 {
class DebugLog;
}

namespace q7310::rgb {

// A page's match takes well under a second; a host still running after this
// long will not finish and holds the print path up.
inline constexpr uint32_t kHostTimeoutMs = 60000;

struct HostRoute {
  std::string program;  // the host program: a path, or a plain name looked for beside the platform
  uint32_t timeoutMs = kHostTimeoutMs;
};

// The registry number that selects the route: under the profile key, nonzero
// sends the matching step to the host, 0 keeps it in this process.
inline constexpr const char* kHostRouteValue = "ICMHost";

// True when step 8 goes to the host: the registry number when present, else
// the build's default (in-process unless built with Q7310_ICM_HOST).
bool hostRouteSelected();
// The build's default: true when built with Q7310_ICM_HOST.
bool hostRouteByDefault();

// The host beside this module (where the package installs both).
HostRoute defaultHostRoute();

// Matches the page through the host; the page changes only when the host
// ended with 0 and marked the record done. Never throws. Returns the host's
// result, or kIcmNoFilter when the page never reached a host or the host
// did not end in time (it is then ended).
// The pair of sections of the last page is kept for the next page of the
// same size (the host maps it again) and dropped on a page of another size,
// after a host that failed or was ended, at exit, or here.
int32_t icmInHost(OptimizeParams& params, const HostRoute& route, DebugLog& log);

// Closes the kept pair of sections; the next page creates a fresh one.
void releaseHostSections();

}  // namespace q7310::rgb
