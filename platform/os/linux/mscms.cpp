// The operating system's color management library, "mscms.dll", as far as the
// package asks it: GetColorDirectoryA answers the color folder of the root.
// Programs load it by name, as they would the system's.
#include <cstdint>
#include <cstring>

#include "platform/os/color_management.h"
#include "platform/os/errors.h"
#include "platform/os/export_table.h"

// machine: null for this machine (no other can be asked). size: in, the
// buffer's bytes; out, the bytes the path needs with its terminator. FALSE
// with kErrorInsufficientBuffer when the buffer is short (or absent),
// kErrorNotSupported for another machine, kErrorPathNotFound without a
// color folder.
Q7310_EXPORT int32_t GetColorDirectoryA(const char* machine, char* buffer, uint32_t* size) {
  namespace os = q7310::os;
  if (size == nullptr) {
    os::setLastError(os::kErrorInvalidParameter);
    return 0;
  }
  if (machine != nullptr && machine[0] != '\0') {
    os::setLastError(os::kErrorNotSupported);
    return 0;
  }
  const auto directory = os::getColorDirectory();
  if (!directory) return 0;
  const auto needed = static_cast<uint32_t>(directory->size() + 1);
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    os::setLastError(os::kErrorInsufficientBuffer);
    return 0;
  }
  std::memcpy(buffer, directory->c_str(), needed);
  *size = needed;
  return 1;
}
