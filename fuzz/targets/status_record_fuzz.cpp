// The shared status record as its readers take it from the named section
// (`q7310 status`, the status monitor): any 376 bytes decode, describe as one
// line, and encode back to the same fields. Inputs shorter than a record are
// padded with zeros, as a fresh section is.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "common/status_share.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  q7310::fuzz::useFreshRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace q7310::share;
  Record record{};
  std::copy_n(data, std::min(size, record.size()), record.begin());
  const StatusShare share = decodeStatusShare(record);
  const std::string line = describeRecord("Q7310_001", share);
  if (line.rfind("Q7310_001: ", 0) != 0) std::abort();

  Record again{};
  encodeStatusShare(again, share);
  if (!(decodeStatusShare(again) == share)) std::abort();
  return 0;
}
