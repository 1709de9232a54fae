// The prints of a spooled job as its page headers describe them, read from
// the job's spool file header by header (a job of many pages is far larger
// than what its headers say).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace q7310::app {

// One print of a job stream, as its page header describes it.
struct JobPrint {
  uint64_t endOffset = 0;  // just past its page end signature
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t copies = 0;
  uint32_t mediaSizeCode = 0;
  uint32_t printMethod = 0;
};

// "6 x 8, 1 copy", "two 4 x 6 pictures on one 6 x 8 sheet, 2 copies", ...
std::string describePrint(const JobPrint& print);

// The prints of the spooled job of `size` bytes, as far as its headers can be
// trusted: a header whose pixels would run past the end stops the list.
// nullopt when the file cannot be read.
std::optional<std::vector<JobPrint>> spooledPrints(uint32_t job, uint64_t size);

}  // namespace q7310::app
