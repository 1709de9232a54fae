// Surfaces and palettes: the engine's own records behind the opaque handles,
// kept in a process-wide table so that a made-up or deleted handle is refused
// instead of followed.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "platform/gdi/engine.h"
#include "platform/gdi/raster.h"
#include "platform/os/errors.h"
#include "platform/os/page_memory.h"

namespace q7310::gdi {

// The engine's record behind a surface handle: the handle is the record's own address and
// obj.hsurf points back at it, so a handle is valid only while the record is in the surfaces()
// table.
struct SurfaceRecord {
  SurfObj obj;
  // A page surface is 13.5 MB: page memory, fresh and zero-filled, given
  // back to the system with the surface.
  os::PageBuffer ownedBits;
  // Set by engAssociateSurface and read under the table lock by surfaceHooks and surfaceDevice;
  // zero and nullptr until a device is associated.
  uint32_t hooks = 0;
  HDev device = nullptr;
};

// A device handle is likewise the record's address; pdev is what engSetDevicePdev stored, handed
// on to the driver through each surface associated with the device.
struct EngineDeviceRecord {
  DHPdev pdev = nullptr;
};

// Only the fields of the palette's mode are filled: colors for kPalIndexed, the three masks for
// kPalBitfields, nothing more for kPalBgr and kPalRgb.
struct PaletteRecord {
  uint32_t mode = 0;
  std::vector<uint32_t> colors;
  uint32_t red = 0, green = 0, blue = 0;
};

namespace {

// One lock guards all three tables; each table is a function-local static built on first use.
std::mutex& tableMutex() {
  static std::mutex m;
  return m;
}
std::unordered_set<SurfaceRecord*>& surfaces() {
  static std::unordered_set<SurfaceRecord*> s;
  return s;
}
std::unordered_set<EngineDeviceRecord*>& devices() {
  static std::unordered_set<EngineDeviceRecord*> d;
  return d;
}
std::unordered_set<PaletteRecord*>& palettes() {
  static std::unordered_set<PaletteRecord*> p;
  return p;
}

// Looks a handle up by its pointer value without following it; callers must hold tableMutex(), as
// every caller here does.
SurfaceRecord* findSurface(HSurf handle) {
  auto& all = surfaces();
  return all.count(handle) != 0 ? handle : nullptr;
}

}  // namespace

HBitmap engCreateBitmap(SizeL size, int32_t stride, uint32_t format, uint32_t flags, void* bits) {
  // Only 24-bit surfaces between 1 and 1 << 20 pixels on each side are accepted.
  if (format != kBmf24Bpp || size.cx <= 0 || size.cy <= 0 || size.cx > (1 << 20) || size.cy > (1 << 20)) {
    os::setLastError(os::kErrorInvalidParameter);
    return nullptr;
  }
  const int64_t rowBytes = int64_t{size.cx} * 3;
  // A stride of 0 means rows padded to 4 bytes: width 5 gives 15 bytes, rounded up to 16. A given
  // stride's sign is dropped; the row direction comes from kBmfTopDown instead.
  int64_t step = stride == 0 ? (rowBytes + 3) / 4 * 4 : std::abs(int64_t{stride});
  if (step < rowBytes) {
    os::setLastError(os::kErrorInvalidParameter);
    return nullptr;
  }
  const int64_t total = step * size.cy;
  // The byte count must fit the 32-bit cjBits field; a 1 << 20 by 1 << 20 surface passes the size
  // check above but is refused here as out of memory.
  if (total > std::numeric_limits<uint32_t>::max()) {
    os::setLastError(os::kErrorNotEnoughMemory);
    return nullptr;
  }
  auto* record = new (std::nothrow) SurfaceRecord;
  if (record == nullptr) {
    os::setLastError(os::kErrorNotEnoughMemory);
    return nullptr;
  }
  uint8_t* base = static_cast<uint8_t*>(bits);
  // Without caller bits the record gets its own page memory; with them, ownedBits stays empty and
  // the record only points at the caller's memory.
  if (base == nullptr) {
    record->ownedBits = os::PageBuffer::allocate(static_cast<size_t>(total));
    if (!record->ownedBits) {
      delete record;
      os::setLastError(os::kErrorNotEnoughMemory);
      return nullptr;
    }
    base = record->ownedBits.data();
  }
  SurfObj& obj = record->obj;
  obj.hsurf = record;
  obj.sizlBitmap = size;
  obj.cjBits = static_cast<uint32_t>(total);
  obj.pvBits = base;
  obj.iBitmapFormat = format;
  obj.fjBitmap = flags & kBmfTopDown;
  // Top-down rows start at base and step forward; bottom-up rows start at the last row in memory
  // with a negative delta, so with step 8 and 2 rows, row 0 sits at base + 8 and lDelta is -8.
  if (flags & kBmfTopDown) {
    obj.pvScan0 = base;
    obj.lDelta = static_cast<int32_t>(step);
  } else {
    obj.pvScan0 = base + step * (size.cy - 1);
    obj.lDelta = -static_cast<int32_t>(step);
  }
  // The record becomes a findable handle only here, after it is fully built.
  std::lock_guard lock(tableMutex());
  surfaces().insert(record);
  return record;
}

// An unknown surface fails with kErrorInvalidHandle; an hdev that is not a live device record
// still gets stored but leaves dhpdev null instead of being followed.
bool engAssociateSurface(HSurf surface, HDev hdev, uint32_t hooks) {
  std::lock_guard lock(tableMutex());
  SurfaceRecord* record = findSurface(surface);
  if (record == nullptr) {
    os::setLastError(os::kErrorInvalidHandle);
    return false;
  }
  record->device = hdev;
  record->hooks = hooks;
  record->obj.hdev = hdev;
  // The driver finds its own device through the surface it is handed.
  record->obj.dhpdev = devices().count(hdev) != 0 ? hdev->pdev : nullptr;
  return true;
}

// Erasing before deleting means a second delete of the same handle fails with kErrorInvalidHandle
// instead of freeing twice.
bool engDeleteSurface(HSurf surface) {
  std::lock_guard lock(tableMutex());
  SurfaceRecord* record = findSurface(surface);
  if (record == nullptr) {
    os::setLastError(os::kErrorInvalidHandle);
    return false;
  }
  surfaces().erase(record);
  delete record;
  return true;
}

// The returned SurfObj lives inside the record, so it stays valid until engDeleteSurface, not just
// until unlock.
SurfObj* engLockSurface(HSurf surface) {
  std::lock_guard lock(tableMutex());
  SurfaceRecord* record = findSurface(surface);
  if (record == nullptr) {
    os::setLastError(os::kErrorInvalidHandle);
    return nullptr;
  }
  return &record->obj;
}

// Locking keeps no count, so there is nothing to release.
void engUnlockSurface(SurfObj*) {}

// An unknown handle reads as no hooks, which callers cannot tell apart from a surface with none.
uint32_t surfaceHooks(HSurf surface) {
  std::lock_guard lock(tableMutex());
  SurfaceRecord* record = findSurface(surface);
  return record != nullptr ? record->hooks : 0;
}

HDev surfaceDevice(HSurf surface) {
  std::lock_guard lock(tableMutex());
  SurfaceRecord* record = findSurface(surface);
  return record != nullptr ? record->device : nullptr;
}

// Lets tests check that every surface created has been deleted again.
size_t liveSurfaceCount() {
  std::lock_guard lock(tableMutex());
  return surfaces().size();
}

// The device starts with a null pdev until engSetDevicePdev fills it.
HDev engCreateDevice() {
  auto* device = new (std::nothrow) EngineDeviceRecord;
  if (device == nullptr) {
    os::setLastError(os::kErrorNotEnoughMemory);
    return nullptr;
  }
  std::lock_guard lock(tableMutex());
  devices().insert(device);
  return device;
}

bool engSetDevicePdev(HDev hdev, DHPdev pdev) {
  std::lock_guard lock(tableMutex());
  if (devices().count(hdev) == 0) {
    os::setLastError(os::kErrorInvalidHandle);
    return false;
  }
  hdev->pdev = pdev;
  return true;
}

// erase finds nothing for an unknown or already deleted handle, which is refused before any
// delete.
bool engDeleteDevice(HDev hdev) {
  std::lock_guard lock(tableMutex());
  if (devices().erase(hdev) == 0) {
    os::setLastError(os::kErrorInvalidHandle);
    return false;
  }
  delete hdev;
  return true;
}

HPalette engCreatePalette(uint32_t mode, uint32_t count, const uint32_t* colors, uint32_t red, uint32_t green,
                          uint32_t blue) {
  auto* palette = new (std::nothrow) PaletteRecord;
  if (palette == nullptr) {
    os::setLastError(os::kErrorNotEnoughMemory);
    return nullptr;
  }
  palette->mode = mode;
  // Indexed palettes copy between 1 and 65536 colors; a count of 0 or a null table is refused.
  if (mode == kPalIndexed) {
    if (count == 0 || count > 65536 || colors == nullptr) {
      delete palette;
      os::setLastError(os::kErrorInvalidParameter);
      return nullptr;
    }
    palette->colors.assign(colors, colors + count);
  } else if (mode == kPalBitfields) {
    palette->red = red;
    palette->green = green;
    palette->blue = blue;
  } else if (mode != kPalBgr && mode != kPalRgb) {
    delete palette;
    os::setLastError(os::kErrorInvalidParameter);
    return nullptr;
  }
  std::lock_guard lock(tableMutex());
  palettes().insert(palette);
  return palette;
}

bool engDeletePalette(HPalette palette) {
  std::lock_guard lock(tableMutex());
  if (palettes().erase(palette) == 0) {
    os::setLastError(os::kErrorInvalidHandle);
    return false;
  }
  delete palette;
  return true;
}

size_t livePaletteCount() {
  std::lock_guard lock(tableMutex());
  return palettes().size();
}

namespace detail {

// Drawing routines take only 24-bit surfaces with pixels whose row stride, in either direction,
// covers width × 3 bytes.
bool usableSurface(const SurfObj* s) {
  return s != nullptr && s->iBitmapFormat == kBmf24Bpp && s->pvScan0 != nullptr && s->sizlBitmap.cx > 0 &&
         s->sizlBitmap.cy > 0 && std::abs(int64_t{s->lDelta}) >= int64_t{s->sizlBitmap.cx} * 3;
}

// Only a rectangular clip narrows the box; any other complexity leaves the whole surface.
RectL clipBox(const SurfObj* dst, const ClipObj* clip) {
  RectL box{0, 0, dst->sizlBitmap.cx, dst->sizlBitmap.cy};
  if (clip != nullptr && clip->iDComplexity == kDcRect) box = intersect(box, clip->rclBounds);
  return box;
}

// Turns a binary mix code 1 to 16 into a ternary raster code; codes outside that range fail and
// leave *rop3 untouched.
bool mixToRop3(uint32_t mix, uint8_t* rop3) {
  uint32_t code = mix & 0xFF;
  if (code < 1 || code > 16) return false;
  // R2 code n-1 is a truth table over (pattern, destination): bit P*2 + D.
  uint32_t table = code - 1;
  uint8_t out = 0;
  // Bit k of the result uses pattern bit k >> 2 and destination bit k & 1, ignoring the source.
  // Example: code 13 gives table 12 (0b1100), true whenever the pattern is 1, so bits 4 to 7 are
  // set: 0xF0.
  for (int k = 0; k < 8; ++k) {
    int p = (k >> 2) & 1, d = k & 1;
    if ((table >> (p * 2 + d)) & 1) out |= static_cast<uint8_t>(1u << k);
  }
  *rop3 = out;
  return true;
}

// Paints the half-open span [x0, x1) of row y; the caller must already have clipped it to the
// surface.
void paintSpan(const SurfObj* dst, int32_t y, int32_t x0, int32_t x1, Bgr color, uint8_t rop3) {
  if (x1 <= x0) return;
  uint8_t* p = pixelAt(dst, x0, y);
  // 0xF0 yields the pattern unchanged, so the color is stored directly without per-byte raster
  // work.
  if (rop3 == 0xF0) {
    for (int32_t x = x0; x < x1; ++x, p += 3) {
      p[0] = color.b;
      p[1] = color.g;
      p[2] = color.r;
    }
    return;
  }
  // Other codes combine each channel of the color with the existing pixel, passing 0 as the
  // source.
  for (int32_t x = x0; x < x1; ++x, p += 3) {
    p[0] = applyRop3(rop3, color.b, 0, p[0]);
    p[1] = applyRop3(rop3, color.g, 0, p[1]);
    p[2] = applyRop3(rop3, color.r, 0, p[2]);
  }
}

}  // namespace detail
}  // namespace q7310::gdi
