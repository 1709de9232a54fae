/*
 * Builds a Little CMS transform from an embedded ICC profile to sRGB and runs it over rows of
 * pixels. make returns null whenever no conversion applies: the profile is empty or unreadable,
 * its color space does not match the pixel kind, or an RGB profile's English description names
 * sRGB. Profile closes each handle when make returns. The transform is owned by the ProfileToSrgb
 * object and deleted in its destructor.
 */
#include "app/picture_profile.h"

#include <lcms2.h>

#include <string>

namespace q7310::app {

namespace {

struct Profile {
  cmsHPROFILE h;
  ~Profile() {
    // The handle is closed when the holder leaves scope; a null handle from a failed open is
    // skipped.
    if (h != nullptr) cmsCloseProfile(h);
  }
};

bool describesSrgb(cmsHPROFILE profile) {
  char text[256] = {};
  cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
  // Detects sRGB by the description text alone: any English description containing "sRGB" counts.
  return std::string(text).find("sRGB") != std::string::npos;
}

}  // namespace

std::unique_ptr<ProfileToSrgb> ProfileToSrgb::make(std::span<const uint8_t> icc, PixelKind kind) {
  if (icc.empty()) return nullptr;
  // A profile that cannot be read is not used; the picture is taken as sRGB.
  Profile in{cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()))};
  if (in.h == nullptr) return nullptr;
  const cmsColorSpaceSignature space = cmsGetColorSpace(in.h);
  cmsUInt32Number format = 0;
  if (kind == PixelKind::Bgr && space == cmsSigRgbData) {
    if (describesSrgb(in.h)) return nullptr;
    // Input and output share TYPE_BGR_8, which lets convert run in place on a BGR row.
    format = TYPE_BGR_8;
  } else if (kind != PixelKind::Bgr && space == cmsSigCmykData) {
    // The _REV format reads 255 as no ink, matching CmykInverted.
    format = kind == PixelKind::Cmyk ? TYPE_CMYK_8 : TYPE_CMYK_8_REV;
  } else {
    return nullptr;
  }
  Profile srgb{cmsCreate_sRGBProfile()};
  // Always outputs blue, green, red bytes with perceptual intent; a null transform means the
  // picture is used unconverted.
  cmsHTRANSFORM t = cmsCreateTransform(in.h, format, srgb.h, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
  if (t == nullptr) return nullptr;
  return std::unique_ptr<ProfileToSrgb>(new ProfileToSrgb(t));
}

ProfileToSrgb::~ProfileToSrgb() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_)); }

void ProfileToSrgb::convert(const uint8_t* in, uint8_t* outBgr, size_t pixels) const {
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), in, outBgr, static_cast<cmsUInt32Number>(pixels));
}

}  // namespace q7310::app
