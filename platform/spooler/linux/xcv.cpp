/*
 * Opens transceiver handles on port monitors. openXcv checks the ",XcvPort " object name and
 * administer access, then offers the name to the USB monitor library and then to each installed
 * monitor, keeping the first monitor that accepts it. Each library loads once per process into
 * gLoaded; gMutex guards that cache and the handle set. xcvData and closeXcv accept only handles
 * found in gHandles, and they call into the monitor after releasing the lock.
 */
#include "platform/spooler/xcv.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/os/errors.h"
#include "platform/os/library.h"
#include "platform/os/paths.h"
#include "platform/spooler/monitor_table.h"
#include "platform/spooler/monitors.h"

namespace q7310::spooler {

struct XcvHandleRecord {
  const MonitorTable* table;
  MonitorHandle xcv;
};

namespace {

struct LoadedMonitor {
  std::string library;
  std::unique_ptr<os::Library> module;
  const MonitorDescription* description = nullptr;
};

std::mutex gMutex;
std::vector<std::unique_ptr<LoadedMonitor>> gLoaded;  // guarded by gMutex
std::set<XcvHandle> gHandles;                          // guarded by gMutex

// The port monitor in a library, loaded once per process; nullptr when it
// does not load or is no monitor.
const MonitorTable* monitorIn(const std::string& library) {
  // The caller holds gMutex. Library names match ignoring case, so "x.dll" and "X.DLL" share one
  // entry.
  for (const auto& m : gLoaded) {
    if (os::equalsIgnoreCase(m->library, library)) return m->description ? &m->description->table : nullptr;
  }
  auto loaded = std::make_unique<LoadedMonitor>();
  loaded->library = library;
  loaded->module = os::Library::load(library);
  if (loaded->module) {
    auto init = loaded->module->function<InitializePrintMonitorFn>(kInitializePrintMonitorName);
    if (init != nullptr) loaded->description = init(u"Q7310 Port Monitor");
  }
  const MonitorTable* table = loaded->description ? &loaded->description->table : nullptr;
  // A failed load is cached too, with no description, so a library that does not load is never
  // tried again.
  gLoaded.push_back(std::move(loaded));
  return table;
}

}  // namespace

XcvHandle openXcv(std::string_view objectName, uint32_t access) {
  constexpr std::string_view kPrefix = ",XcvPort ";
  // The name must be longer than the prefix, so ",XcvPort " alone is refused with
  // kErrorInvalidName.
  if (objectName.size() <= kPrefix.size() || !os::equalsIgnoreCase(objectName.substr(0, kPrefix.size()), kPrefix)) {
    os::setLastError(os::kErrorInvalidName);
    return nullptr;
  }
  if ((access & kServerAccessAdminister) == 0) {
    os::setLastError(os::kErrorAccessDenied);
    return nullptr;
  }
  std::u16string wide;
  // Each byte becomes one UTF-16 unit, and the whole name, prefix included, goes to the monitor.
  for (char ch : objectName) wide.push_back(static_cast<unsigned char>(ch));
  // The USB monitor is asked first, then the installed monitors in the order they were added.
  std::vector<std::string> libraries{kUsbMonitorLibrary};
  for (const MonitorInfo2& m : enumMonitors()) libraries.push_back(m.dllName);

  std::lock_guard lock(gMutex);
  for (const std::string& library : libraries) {
    const MonitorTable* table = monitorIn(library);
    // A monitor that lacks any of the three transceiver entry points is skipped, so xcvData and
    // closeXcv never call a null pointer.
    if (table == nullptr || table->xcvOpenPort == nullptr || table->xcvDataPort == nullptr ||
        table->xcvClosePort == nullptr) {
      continue;
    }
    MonitorHandle xcv = nullptr;
    if (table->xcvOpenPort(wide.c_str(), access, &xcv)) {
      auto* handle = new XcvHandleRecord{table, xcv};
      gHandles.insert(handle);
      return handle;
    }
  }
  os::setLastError(kErrorUnknownPort);
  return nullptr;
}

bool xcvData(XcvHandle handle, std::u16string_view dataName, std::span<const uint8_t> input,
             std::span<uint8_t> output, uint32_t* needed, uint32_t* status) {
  const MonitorTable* table = nullptr;
  MonitorHandle xcv = nullptr;
  {
    std::lock_guard lock(gMutex);
    if (!gHandles.count(handle)) {
      os::setLastError(os::kErrorInvalidHandle);
      return false;
    }
    table = handle->table;
    xcv = handle->xcv;
  }
  std::u16string name(dataName);
  uint32_t result = table->xcvDataPort(xcv, name.c_str(), input.data(), static_cast<uint32_t>(input.size()),
                                       output.data(), static_cast<uint32_t>(output.size()), needed);
  if (status != nullptr) *status = result;
  // True means only that the call reached the monitor; the monitor's own result goes to *status.
  return true;
}

bool closeXcv(XcvHandle handle) {
  std::unique_lock lock(gMutex);
  if (!gHandles.erase(handle)) {
    os::setLastError(os::kErrorInvalidHandle);
    return false;
  }
  // The record leaves gHandles before the lock is dropped, so a later xcvData or closeXcv on it
  // fails with kErrorInvalidHandle.
  lock.unlock();
  handle->table->xcvClosePort(handle->xcv);
  delete handle;
  return true;
}

}  // namespace q7310::spooler
