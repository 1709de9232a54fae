// A picture's embedded color profile: pixels described by a profile other
// than sRGB are turned into sRGB on loading, with Little CMS, so that what the
// driver takes as sRGB is sRGB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace q7310::app {

enum class PixelKind {
  Bgr,            // blue, green, red bytes
  Cmyk,           // ink amounts, 255 = full ink
  CmykInverted,   // as Adobe stores them: 255 = no ink
};

class ProfileToSrgb {
 public:
  // The conversion from the profile to sRGB, or nullptr when none is needed
  // or possible: the profile is sRGB itself (by its description), cannot be
  // read, or describes pixels of another kind (a gray profile for RGB).
  static std::unique_ptr<ProfileToSrgb> make(std::span<const uint8_t> icc, PixelKind kind);
  ~ProfileToSrgb();
  ProfileToSrgb(const ProfileToSrgb&) = delete;
  ProfileToSrgb& operator=(const ProfileToSrgb&) = delete;

  // Converts `pixels` pixels of the profile's kind into blue, green, red
  // bytes; in and out may be the same row for Bgr.
  void convert(const uint8_t* in, uint8_t* outBgr, size_t pixels) const;

 private:
  explicit ProfileToSrgb(void* transform) : transform_(transform) {}
  void* transform_;
};

}  // namespace q7310::app
