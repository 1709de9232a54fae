// Installed print monitors (level-2 monitor information: name, environment
// and the monitor's library file), kept under the root.
//
// None of these calls blocks beyond file access; none throws.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/api.h"

namespace q7310::spooler {

inline constexpr uint32_t kErrorUnknownPrintMonitor = 3000;
inline constexpr uint32_t kErrorPrintMonitorAlreadyInstalled = 3006;

struct MonitorInfo2 {
  std::string name;
  std::string environment;  // e.g. kEnvironmentX64 (drivers.h)
  std::string dllName;      // the monitor library, e.g. "Q7310LM.dll"
  bool operator==(const MonitorInfo2&) const = default;
};

// Installs a monitor. False with kErrorInvalidParameter for an empty name or
// library name (or a field holding a tab or line break),
// kErrorPrintMonitorAlreadyInstalled when one of that name exists (any
// environment, ignoring case), kErrorWriteFault if the store cannot be written.
Q7310_SPOOLER_API bool addMonitor(const MonitorInfo2& monitor);
// Removes a monitor by name; an empty environment matches any. False with
// kErrorUnknownPrintMonitor when there is none.
Q7310_SPOOLER_API bool deleteMonitor(std::string_view name, std::string_view environment = {});
// Every installed monitor, in the order they were added.
Q7310_SPOOLER_API std::vector<MonitorInfo2> enumMonitors();
// The monitor of that name (ignoring case), or nullopt with kErrorUnknownPrintMonitor.
Q7310_SPOOLER_API std::optional<MonitorInfo2> findMonitor(std::string_view name);

}  // namespace q7310::spooler
