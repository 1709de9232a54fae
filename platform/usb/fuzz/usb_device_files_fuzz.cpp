// What platform/usb reads from outside: sysfs attribute files of real USB
// devices and the identity an emulated device process answers with. Nothing
// that parses may give an instance an interface path cannot carry.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/support.h"
#include "platform/usb/backend.h"
#include "platform/usb/emulated_wire.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  q7310::fuzz::useFreshRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  volatile auto hex = q7310::usb::detail::parseSysfsHex(text);
  (void)hex;
  std::string instance = q7310::usb::detail::sysfsInstance(text);
  if (!instance.empty() && !q7310::usb::wire::validInstance(instance)) std::abort();
  if (auto identity = q7310::usb::wire::parseIdentity(text)) {
    if (!q7310::usb::wire::validInstance(identity->instance)) std::abort();
    if (q7310::usb::wire::parseIdentity(q7310::usb::wire::identityText(*identity))->instance != identity->instance) {
      std::abort();
    }
  }
  return 0;
}
