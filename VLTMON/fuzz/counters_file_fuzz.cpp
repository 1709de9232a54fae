// What the status monitor reads from outside its records: a port's counters
// file, whatever its length, and port names from the spooler, which become
// file names. The counters are the file's first 88 bytes or nothing; no port
// name may make a file name outside the counters folder.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "VLTMON/counters_file.h"
#include "fuzz/support.h"
#include "platform/os/files.h"

using namespace q7310;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::useFreshRoot();
  os::createFolder(vltmon::countersFolder());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const auto parsed = vltmon::countersFromFile(bytes);
  if (parsed.has_value() != (size >= vltmon::Counters{}.size())) std::abort();
  if (parsed && !std::equal(parsed->begin(), parsed->end(), data)) std::abort();

  // The same bytes as the file of a port, read the way a slot reads it.
  const std::string port = "Q7310_001";
  if (!os::writeFileAtomic(*vltmon::countersFilePath(port), bytes)) std::abort();
  if (vltmon::readCountersFile(port) != parsed) std::abort();

  // The bytes as a port name.
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  if (auto path = vltmon::countersFilePath(name)) {
    // One name directly in the folder: no separator, no stream, no climbing.
    if (path->rfind(vltmon::countersFolder() + "\\", 0) != 0) std::abort();
    const std::string file = path->substr(vltmon::countersFolder().size() + 1);
    if (file.find_first_of(std::string("\\/:\0", 4)) != std::string::npos || file == "." || file == "..") {
      std::abort();
    }
  }
  return 0;
}
