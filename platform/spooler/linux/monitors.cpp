// Installed monitors: one file under the spool folder, one monitor a line:
//   name<TAB>environment<TAB>library
#include "platform/spooler/monitors.h"

#include <algorithm>
#include <sstream>

#include "platform/os/errors.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"

namespace q7310::spooler {

namespace {

std::string monitorsFile() { return os::windowsFolder(os::Folder::System) + "\\spool\\monitors.txt"; }

std::vector<MonitorInfo2> readAll() {
  std::vector<MonitorInfo2> monitors;
  auto text = os::readTextFile(monitorsFile());
  if (!text) return monitors;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) {
    size_t first = line.find('\t');
    size_t second = first == std::string::npos ? std::string::npos : line.find('\t', first + 1);
    if (second == std::string::npos || first == 0) continue;
    monitors.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
  }
  return monitors;
}

bool writeAll(const std::vector<MonitorInfo2>& monitors) {
  std::string text;
  for (const auto& m : monitors) text += m.name + "\t" + m.environment + "\t" + m.dllName + "\n";
  os::createFolder(os::windowsFolder(os::Folder::System) + "\\spool");
  if (!os::writeFileAtomic(monitorsFile(), text)) {
    os::setLastError(os::kErrorWriteFault);
    return false;
  }
  return true;
}

bool clean(std::string_view field) {
  return std::none_of(field.begin(), field.end(), [](char ch) { return ch == '\t' || ch == '\n' || ch == '\r'; });
}

}  // namespace

bool addMonitor(const MonitorInfo2& monitor) {
  if (monitor.name.empty() || monitor.dllName.empty() || !clean(monitor.name) || !clean(monitor.environment) ||
      !clean(monitor.dllName)) {
    os::setLastError(os::kErrorInvalidParameter);
    return false;
  }
  auto monitors = readAll();
  if (std::any_of(monitors.begin(), monitors.end(),
                  [&](const MonitorInfo2& m) { return os::equalsIgnoreCase(m.name, monitor.name); })) {
    os::setLastError(kErrorPrintMonitorAlreadyInstalled);
    return false;
  }
  monitors.push_back(monitor);
  return writeAll(monitors);
}

bool deleteMonitor(std::string_view name, std::string_view environment) {
  auto monitors = readAll();
  auto gone = std::erase_if(monitors, [&](const MonitorInfo2& m) {
    return os::equalsIgnoreCase(m.name, name) &&
           (environment.empty() || os::equalsIgnoreCase(m.environment, environment));
  });
  if (gone == 0) {
    os::setLastError(kErrorUnknownPrintMonitor);
    return false;
  }
  return writeAll(monitors);
}

std::vector<MonitorInfo2> enumMonitors() { return readAll(); }

std::optional<MonitorInfo2> findMonitor(std::string_view name) {
  for (auto& m : readAll()) {
    if (os::equalsIgnoreCase(m.name, name)) return m;
  }
  os::setLastError(kErrorUnknownPrintMonitor);
  return std::nullopt;
}

}  // namespace q7310::spooler
