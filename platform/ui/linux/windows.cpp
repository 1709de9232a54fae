// One file per window in the root's object namespace folder, named
// "win.<process>.<sequence>", holding the class name and title on two lines;
// a request to come forward is an empty file "fg.<process>.<sequence>".
#include "platform/ui/windows.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/os/errors.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/paths.h"

namespace fs = std::filesystem;

namespace q7310::ui {
namespace {

// readWindow reads the number after this prefix's four characters, so the prefix and those offsets
// must change together.
constexpr const char* kPrefix = "win.";

// Guards ownWindows. Register, unregister and setWindowTitle take it.
std::mutex& ownMutex() {
  static std::mutex m;
  return m;
}
// The windows this process registered (by id), with the file of each.
std::set<WindowId>& ownWindows() {
  static std::set<WindowId> w;
  return w;
}

// The id carries the process in its high half, so ids differ across processes.
WindowId makeId(uint32_t pid, uint32_t sequence) { return (uint64_t{pid} << 32) | sequence; }

// Splits the id back into its halves: process 1234 with sequence 5 gives the file "win.1234.5".
fs::path fileOf(WindowId id) {
  return os::objectNamespaceFolder() /
         (kPrefix + std::to_string(id >> 32) + "." + std::to_string(static_cast<uint32_t>(id)));
}

// Named like fileOf but with "fg.", so readWindow's prefix check skips these files when windows
// are listed.
fs::path foregroundFileOf(WindowId id) {
  return os::objectNamespaceFolder() / ("fg." + std::to_string(id >> 32) + "." + std::to_string(static_cast<uint32_t>(id)));
}

// Rejects every byte below 0x20, newline included, because a newline would break the file's
// two-line form.
bool hasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Writes the window's file under a temporary name first, so a reader never sees half of it.
bool writeWindowFile(WindowId id, std::string_view className, std::string_view title) {
  std::error_code ec;
  fs::create_directories(os::objectNamespaceFolder(), ec);
  const fs::path file = fileOf(id);
  const fs::path temp = file.parent_path() / ("tmp." + file.filename().string());
  {
    std::ofstream out(temp, std::ios::trunc);
    out << className << '\n' << title << '\n';
    // A failed flush removes the temporary file, so no partial file stays behind.
    if (!out.flush()) {
      fs::remove(temp, ec);
      return false;
    }
  }
  // The rename puts the finished file in place, and replaces the old one when setWindowTitle
  // rewrites it.
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

// Signal 0 only probes the process. EPERM means it exists under another user, so it counts as
// alive.
bool processAlive(uint32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

std::optional<WindowInfo> readWindow(const fs::path& file) {
  const std::string name = file.filename().string();
  // Files without the prefix are skipped, such as "fg." and "tmp." files.
  if (name.rfind(kPrefix, 0) != 0) return std::nullopt;
  const size_t dot = name.find('.', 4);
  if (dot == std::string::npos) return std::nullopt;
  WindowInfo info;
  try {
    info.processId = static_cast<uint32_t>(std::stoul(name.substr(4, dot - 4)));
    info.id = makeId(info.processId, static_cast<uint32_t>(std::stoul(name.substr(dot + 1))));
  } catch (...) {
    return std::nullopt;
  }
  std::ifstream in(file);
  // A file with no first line is ignored. A missing title line leaves the title empty.
  if (!in || !std::getline(in, info.className)) return std::nullopt;
  std::getline(in, info.title);
  return info;
}

}  // namespace

WindowId registerTopLevelWindow(std::string_view className, std::string_view title) {
  if (className.empty() || hasControl(className) || hasControl(title)) {
    os::setLastError(os::kErrorInvalidParameter);
    return 0;
  }
  static std::atomic<uint32_t> sequence{0};
  // The pre-increment starts sequences at 1. With the process id in the high half, an id is never
  // 0, the failure value.
  const WindowId id = makeId(static_cast<uint32_t>(::getpid()), ++sequence);
  if (!writeWindowFile(id, className, title)) {
    os::setLastError(os::kErrorWriteFault);
    return 0;
  }
  std::lock_guard lock(ownMutex());
  ownWindows().insert(id);
  return id;
}

bool unregisterTopLevelWindow(WindowId window) {
  std::lock_guard lock(ownMutex());
  // Only ids this process registered can be removed; any other id fails as an invalid handle.
  if (ownWindows().erase(window) == 0) {
    os::setLastError(os::kErrorInvalidHandle);
    return false;
  }
  std::error_code ec;
  fs::remove(fileOf(window), ec);
  // A pending foreground request is dropped along with the window.
  fs::remove(foregroundFileOf(window), ec);
  return true;
}

bool setWindowTitle(WindowId window, std::string_view title) {
  if (hasControl(title)) {
    os::setLastError(os::kErrorInvalidParameter);
    return false;
  }
  std::lock_guard lock(ownMutex());
  if (ownWindows().count(window) == 0) {
    os::setLastError(os::kErrorInvalidHandle);
    return false;
  }
  // The class name is read back from the window's file, so an unreadable or missing file makes the
  // change fail.
  auto info = readWindow(fileOf(window));
  if (!info || !writeWindowFile(window, info->className, title)) {
    os::setLastError(os::kErrorWriteFault);
    return false;
  }
  return true;
}

std::vector<WindowInfo> topLevelWindows() {
  std::vector<WindowInfo> out;
  std::error_code ec;
  for (fs::directory_iterator it(os::objectNamespaceFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    auto info = readWindow(it->path());
    if (!info) continue;
    if (!processAlive(info->processId)) {
      // Left behind by a process that ended without closing its window.
      std::error_code ignored;
      fs::remove(it->path(), ignored);
      continue;
    }
    out.push_back(*info);
  }
  // Ordering by process, then id, makes the result independent of directory order. findWindow then
  // returns the lowest match.
  std::sort(out.begin(), out.end(), [](const WindowInfo& a, const WindowInfo& b) {
    return a.processId != b.processId ? a.processId < b.processId : a.id < b.id;
  });
  return out;
}

std::optional<WindowInfo> findWindow(std::optional<std::string_view> className,
                                     std::optional<std::string_view> title) {
  for (const WindowInfo& w : topLevelWindows()) {
    // A missing optional matches anything. When both are given, both must match, ignoring case.
    if (className && !os::equalsIgnoreCase(w.className, *className)) continue;
    if (title && !os::equalsIgnoreCase(w.title, *title)) continue;
    return w;
  }
  return std::nullopt;
}

bool setForegroundWindow(WindowId window) {
  for (const WindowInfo& w : topLevelWindows()) {
    if (w.id != window) continue;
    // Only a window listed for a live process gets a request. Its owner collects it with
    // takeForegroundRequest.
    std::ofstream touch(foregroundFileOf(window), std::ios::trunc);
    return static_cast<bool>(touch);
  }
  os::setLastError(os::kErrorInvalidHandle);
  return false;
}

bool takeForegroundRequest(WindowId window) {
  std::error_code ec;
  // remove is true only when the file existed, so each request is taken once.
  return fs::remove(foregroundFileOf(window), ec);
}

bool findTopLevelWindow(std::string_view className) {
  for (const WindowInfo& w : topLevelWindows()) {
    if (os::equalsIgnoreCase(w.className, className)) return true;
  }
  return false;
}

}  // namespace q7310::ui
