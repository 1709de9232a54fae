#include "Q7310RGB/optimize/icm_host.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "Q7310RGB/bitmap/bitmap.h"
#include "Q7310RGB/optimize/icm.h"
#include "Q7310RGBx/interop_record.h"
#include "common/debug_log.h"
#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/library.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "platform/os/thread.h"

#ifndef Q7310_ICM_HOST_DEFAULT
#define Q7310_ICM_HOST_DEFAULT 0
#endif

namespace q7310::rgb {
namespace {

std::atomic<uint32_t> gNextPage{0};

struct HostSections {
  std::string identifier;
  std::unique_ptr<os::Section> interop;
  std::unique_ptr<os::Section> pixels;
};

// A fresh pair of sections under a name of this process. A pair that exists
// already belongs to a page in flight elsewhere: the next number is taken.
std::optional<HostSections> createSections(size_t pixelBytes) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    HostSections s;
    s.identifier = std::to_string(os::currentProcessId()) + "_" + std::to_string(gNextPage++);
    bool existed = false;
    s.interop = os::Section::create(rgbx::interopSectionName(s.identifier), rgbx::kInteropSize, &existed);
    if (!s.interop) return std::nullopt;
    if (existed) continue;
    s.pixels = os::Section::create(rgbx::pixelSectionName(s.identifier), pixelBytes, &existed);
    if (!s.pixels) return std::nullopt;
    if (existed) continue;
    return s;
  }
  os::setLastError(os::kErrorAlreadyExists);
  return std::nullopt;
}

// The last pair of sections is kept for the next page of the same size: a
// fresh pixel section costs the system a zeroed page for every 4 KB, several
// page copies' worth. The host maps the kept pair again for each page; the
// record is written whole each time. A pair in use by another thread's page
// is not shared: that page takes a fresh pair. Dropped on a page of another
// size, after a failed or ended host, by releaseHostSections and at exit.
struct KeptSections {
  std::mutex lock;
  std::optional<HostSections> pair;
  std::filesystem::path root;  // named objects live per root: another root, another pair
};

KeptSections& kept() {
  static KeptSections k;
  return k;
}

int32_t handOver(OptimizeParams& params, const HostRoute& route, DebugLog& log, std::optional<HostSections>& sections,
                 bool& taken);

// Takes the kept pair when it is free and of this size, else a fresh one;
// gives the pair back to be kept when the host did its work.
int32_t handOver(OptimizeParams& params, const HostRoute& route, DebugLog& log) {
  KeptSections& k = kept();
  std::unique_lock guard(k.lock, std::try_to_lock);
  std::optional<HostSections> sections;
  const std::filesystem::path root = os::root();
  if (guard.owns_lock()) {
    if (k.root == root) sections = std::move(k.pair);
    k.pair.reset();
  }
  bool taken = false;
  const int32_t result = handOver(params, route, log, sections, taken);
  if (guard.owns_lock() && taken && sections) {
    k.pair = std::move(sections);
    k.root = root;
  }
  return result;
}

int32_t handOver(OptimizeParams& params, const HostRoute& route, DebugLog& log, std::optional<HostSections>& sections,
                 bool& taken) {
  RgbBitmap& page = params.bitmap;
  // A page whose rows do not hold its pixels is never read, as in-process.
  if (checkGeometry(&page) == Geometry::Invalid) {
    log.log("    Page not handed over: its rows do not hold its pixels");
    return kIcmNoFilter;
  }
  const size_t rowBytes = size_t(page.width) * 3;
  const size_t pixelBytes = size_t(page.height) * size_t(page.stride);
  // The platform has no empty section: an empty page travels in one byte.
  const size_t sectionBytes = pixelBytes == 0 ? 1 : pixelBytes;
  if (sections && sections->pixels->size() != sectionBytes) sections.reset();
  if (!sections) sections = createSections(sectionBytes);
  if (!sections) {
    log.log("    Sections not created (%d)", int(os::lastError()));
    return kIcmNoFilter;
  }
  log.log("    Identifier: %s", sections->identifier.c_str());

  rgbx::InteropRecord record;
  record.intent = params.icmIntent;
  record.width = page.width;
  record.height = page.height;
  record.stride = page.stride;
  const std::span<uint8_t> recordBytes(sections->interop->data(), rgbx::kInteropSize);
  record.write(recordBytes);
  uint8_t* shared = sections->pixels->data();
  for (int32_t y = 0; y < page.height; ++y) std::memcpy(shared + size_t(y) * page.stride, rowOf(page, y), rowBytes);

  auto host = os::Process::startWithCommandLine(route.program, sections->identifier);
  if (!host) {
    log.log("    Host not started (%d): %s", int(os::lastError()), route.program.c_str());
    return kIcmNoFilter;
  }
  const os::WaitResult waited = host->wait(route.timeoutMs);
  if (waited != os::WaitResult::Signalled) {
    // The host may still write into the sections: it is ended before they
    // are looked at or closed, and its page is not taken.
    host->terminate();
    host->wait(os::kInfinite);
    log.log("    Host did not end within %u ms: ended, page left unmatched", route.timeoutMs);
    return kIcmNoFilter;
  }
  const int32_t result = rgbx::hostResultOfExitCode(host->exitCode().value_or(0xFF));
  const uint32_t signature = rgbx::InteropRecord::readSignature(recordBytes);
  if (result != rgbx::kHostDone || signature != rgbx::kSignatureDone) {
    log.log("    Host result %d, signature %08X: page left unmatched", result, signature);
    return result;
  }
  for (int32_t y = 0; y < page.height; ++y) std::memcpy(rowOf(page, y), shared + size_t(y) * page.stride, rowBytes);
  taken = true;
  return result;
}

}  // namespace

void releaseHostSections() {
  KeptSections& k = kept();
  std::lock_guard guard(k.lock);
  k.pair.reset();
}

bool hostRouteSelected() {
  if (auto key = os::RegistryKey::open(os::RegistryRoot::Users, kProfileKey)) {
    if (auto value = key->readNumber(kHostRouteValue)) return *value != 0;
  }
  return hostRouteByDefault();
}

bool hostRouteByDefault() { return Q7310_ICM_HOST_DEFAULT != 0; }

HostRoute defaultHostRoute() {
  HostRoute route;
  const std::filesystem::path beside =
      os::moduleFolderOf(reinterpret_cast<const void*>(&defaultHostRoute)) / "Q7310RGBx";
  std::error_code ec;
  route.program = std::filesystem::is_regular_file(beside, ec) ? beside.string() : std::string("Q7310RGBx");
  return route;
}

int32_t icmInHost(OptimizeParams& params, const HostRoute& route, DebugLog& log) {
  log.log(">>>> Q7310_ICMHost");
  int32_t result = kIcmNoFilter;
  try {
    result = handOver(params, route, log);
  } catch (...) {
    log.log("    Page left unmatched: out of memory");
  }
  log.log("<<<< Q7310_ICMHost[%d]", result);
  return result;
}

}  // namespace q7310::rgb
