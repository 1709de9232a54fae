/*
 * Gives each test a private root folder made with mkdtemp and restores the previous root
 * afterwards. It also wraps the virtual clock so that it is installed for an object's lifetime,
 * with the creating thread taking part.
 */
#include "testing/temp_root.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/os/files.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/library.h"
#include "platform/os/paths.h"

namespace fs = std::filesystem;

namespace q7310::testing {

TempRoot::TempRoot() {
  // Remembered so the destructor can restore it; when unset, the destructor removes the variable
  // instead.
  if (const char* old = std::getenv("Q7310_ROOT")) previousRoot_ = old;
  std::string pattern = (fs::temp_directory_path() / "q7310-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) throw std::runtime_error("cannot create a temporary root");
  path_ = fs::path(made);
  os::setRoot(path_);
  // The machine's own USB printers stay out of tests (and of the processes
  // they start); a test that wants real devices points at a fake tree.
  setenv("Q7310_USB_SYSFS", "none", 1);
}

TempRoot::~TempRoot() {
  std::error_code ec;
  // Errors go into ec and are ignored, so cleanup never throws from the destructor.
  fs::remove_all(os::objectNamespaceFolder(), ec);
  fs::remove_all(path_, ec);
  if (previousRoot_) {
    os::setRoot(*previousRoot_);
  } else {
    unsetenv("Q7310_ROOT");
  }
}

void TempRoot::enableDebugLog() const { os::createFolder(os::windowsFolder(os::Folder::DebugLog)); }

std::string TempRoot::debugLog(const std::string& fileName) const {
  auto text = os::readTextFile(os::windowsFolder(os::Folder::DebugLog) + "\\" + fileName);
  return text ? *text : std::string();
}

VirtualClock::VirtualClock() {
  os::installVirtualClock(kStartTick, kWallEpochMs);
  // The participant is created after the clock is installed and is reset before it is uninstalled.
  participant_ = std::make_unique<os::ClockParticipant>();
}

VirtualClock::~VirtualClock() {
  participant_.reset();
  os::uninstallVirtualClock();
}

// Milliseconds since install; a tick count of 1,000,500 reads as 500.
uint64_t VirtualClock::elapsed() const { return os::tickCount64() - kStartTick; }

fs::path buildOutputFolder() { return os::platformLibraryFolder(); }

}  // namespace q7310::testing
