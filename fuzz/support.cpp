/*
 * Gives each fuzz process a temporary root, a virtual clock and input files, and splits inputs
 * with InputReader. useFreshRoot makes the root once, so writeInputFile makes it on first use.
 */
#include "fuzz/support.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/paths.h"

namespace fs = std::filesystem;

namespace q7310::fuzz {

namespace {

fs::path& rootPath() {
  // Stays empty until useFreshRoot creates a root; that emptiness marks the first call.
  static fs::path path;
  return path;
}

void removeRoot() {
  std::error_code ec;
  fs::remove_all(os::objectNamespaceFolder(), ec);
  fs::remove_all(rootPath(), ec);
}

}  // namespace

const fs::path& useFreshRoot() {
  if (rootPath().empty()) {
    std::string pattern = (fs::temp_directory_path() / "q7310-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary root");
    rootPath() = pattern;
    os::setRoot(rootPath());
    if (std::getenv("Q7310_FUZZ_KEEP_ROOT") != nullptr) {
      // For looking into one input: the modules log, and the root stays.
      os::createFolder(os::windowsFolder(os::Folder::DebugLog));
      std::fprintf(stderr, "fuzz: root %s is kept, with debug logs\n", pattern.c_str());
    } else {
      // Registered only on the first call, and not when the root is kept.
      std::atexit(removeRoot);
    }
  }
  return rootPath();
}

void useVirtualClock() {
  if (os::virtualClockInstalled()) return;
  os::installVirtualClock(1'000'000, 1'796'983'200'000);
  // Static, so the calling thread keeps taking part until exit.
  static auto participant = std::make_unique<os::ClockParticipant>();
}

std::string writeInputFile(std::string_view name, std::span<const uint8_t> bytes) {
  const std::string path = (useFreshRoot() / name).string();
  if (!os::writeFileAtomic(path, bytes)) throw std::runtime_error("cannot write the input file " + path);
  return path;
}

uint8_t InputReader::u8() {
  auto b = take(1);
  return b.empty() ? 0 : b[0];
}

uint16_t InputReader::u16() {
  auto b = take(2);
  uint16_t v = 0;
  // A short input fills only low bytes: {0x34} gives 0x0034, {0x34,0x12} gives 0x1234.
  for (size_t i = 0; i < b.size(); ++i) v = static_cast<uint16_t>(v | (b[i] << (8 * i)));
  return v;
}

std::span<const uint8_t> InputReader::take(size_t n) {
  // Clamped to what is left, so past the end this yields an empty span.
  auto part = bytes_.first(std::min(n, bytes_.size()));
  bytes_ = bytes_.subspan(part.size());
  return part;
}

}  // namespace q7310::fuzz
