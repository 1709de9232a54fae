// A stand-in for the color host that misbehaves on purpose, for the caller's
// tests. Like the host it takes the identifier from the first token of its
// command line; what it does comes from $Q7310_FAKE_HOST_MODE:
//   done      overwrite the pixel section with 0x5A, mark the record done, exit 0
//   unsigned  overwrite the pixels, leave the signature, exit 0
//   failed    overwrite the pixels, mark the record done, exit with -1
//   stall     overwrite the pixels, mark the record done, never end
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Q7310RGBx/interop_record.h"
#include "platform/os/kernel_objects.h"

using namespace q7310;

int main(int argc, char** argv) {
  if (argc < 1) return 2;
  const char* env = std::getenv("Q7310_FAKE_HOST_MODE");
  const std::string mode = env != nullptr ? env : "";
  auto interop = os::Section::open(rgbx::interopSectionName(argv[0]), rgbx::kInteropSize);
  auto pixels = os::Section::open(rgbx::pixelSectionName(argv[0]));
  if (!interop || !pixels) return 3;
  std::memset(pixels->data(), 0x5A, pixels->size());
  if (mode != "unsigned") rgbx::InteropRecord::writeSignature({interop->data(), rgbx::kInteropSize}, rgbx::kSignatureDone);
  if (mode == "stall") {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  return mode == "failed" ? -1 : 0;
}
