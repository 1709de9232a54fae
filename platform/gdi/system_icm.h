// The system's color matching on a printer's device context ("ICM handled by
// Windows"): when the device's settings record asks for it (dmICMMethod 2),
// every color the application draws is converted from sRGB to the profile
// associated with the printer, with the rendering intent the record names,
// before the driver sees it. Little CMS does the conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/gdi/types.h"

namespace q7310::gdi {

// dmICMMethod and dmICMIntent values the system's matching reads.
inline constexpr uint32_t kIcmMethodSystem = 2;
inline constexpr uint32_t kIcmIntentSaturate = 1;
inline constexpr uint32_t kIcmIntentContrast = 2;
inline constexpr uint32_t kIcmIntentColorimetric = 3;
inline constexpr uint32_t kIcmIntentAbsoluteColorimetric = 4;

class SystemIcm {
 public:
  // The matching a settings record asks for on the printer deviceName, or
  // nullptr: the record does not ask for the system's matching, no profile is
  // associated with the printer, or it cannot be read.
  static std::unique_ptr<SystemIcm> forDevice(std::span<const uint8_t> devMode, std::string_view deviceName);
  ~SystemIcm();
  SystemIcm(const SystemIcm&) = delete;
  SystemIcm& operator=(const SystemIcm&) = delete;

  // Blue, green, red pixels; in and out may be the same.
  void convert(const uint8_t* in, uint8_t* out, size_t pixels) const;
  // A 0x00BBGGRR color.
  uint32_t convertColor(uint32_t color) const;
  // A gradient vertex's 16-bit channels.
  TriVertex convertVertex(const TriVertex& v) const;

 private:
  explicit SystemIcm(void* transform) : transform_(transform) {}
  void* transform_;
};

}  // namespace q7310::gdi
