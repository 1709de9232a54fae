// The diagnostics program's readers of a printer's answers: the serial
// number, firmware, status and media records (and a parameter value) as the
// dialogs turn them into texts. The input is cut into the five records in
// that order; whatever a record says, at most ten size lines come out and
// nothing is read past a record.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "Q7310DIAG/printer_library.h"
#include "Q7310DIAG/texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> rest(data, size);
  // Each record in a buffer of exactly its size, as the program zeroes and passes them.
  auto take = [&](size_t n) {
    std::vector<uint8_t> record(n, 0);
    const size_t have = std::min(n, rest.size());
    std::copy_n(rest.begin(), have, record.begin());
    rest = rest.subspan(have);
    return record;
  };
  const auto serial = take(q7310::diag::kSerialBufferSize);
  const auto firmware = take(q7310::diag::kFirmwareBufferSize);
  const auto status = take(q7310::diag::kStatusBufferSize);
  const auto media = take(q7310::diag::kMediaBufferSize);

  if (q7310::diag::serialText(serial).size() > 2 + 9) std::abort();
  size_t n = q7310::diag::firmwareText(firmware).size();
  for (uint32_t counter : q7310::diag::statusCounters(status)) n += q7310::diag::counterText(counter).size();
  if (q7310::diag::sizeLines(media).size() > 10) std::abort();
  n += q7310::diag::ribbonText(media[10]).size();
  volatile size_t kept = n;  // the texts are made, not thrown away unmade
  (void)kept;
  return 0;
}
