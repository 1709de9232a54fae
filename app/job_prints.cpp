/*
 * Reads what a spooled job will print by walking its page headers in the spool file, and turns one
 * such print into a short phrase for the user. Each print occupies a page header, its pixels and a
 * page end, so the next header lies right after the previous print's end, and the walk starts just
 * past the job header.
 */
#include "app/job_prints.h"

#include <array>
#include <cstdio>

#include "common/job_stream.h"
#include "common/le.h"
#include "platform/os/file_handle.h"
#include "platform/spooler/print_jobs.h"

namespace q7310::app {

std::string describePrint(const JobPrint& p) {
  std::string size;
  // Combo is tested first, so a combo print is described this way whatever its media size code.
  if (p.printMethod == jobstream::kPrintMethodCombo) {
    size = "two 4 x 6 pictures on one 6 x 8 sheet";
  } else if (p.mediaSizeCode == 6) {
    size = "6 x 8";
  } else if (p.mediaSizeCode == 7) {
    size = "2 x 6";
  } else {
    size = p.printMethod == jobstream::kPrintMethodSplit ? "4 x 6 split" : "4 x 6";
  }
  char copies[48];
  // Picks the plural from the count: 1 gives ", 1 copy" and 0 or 2 give ", 0 copies" and ", 2
  // copies".
  std::snprintf(copies, sizeof copies, ", %u cop%s", p.copies, p.copies == 1 ? "y" : "ies");
  return size + copies;
}

std::optional<std::vector<JobPrint>> spooledPrints(uint32_t job, uint64_t size) {
  os::FileHandle file = os::openFileForReading(spooler::spoolFilePath(job));
  if (file == os::kInvalidFileHandle) return std::nullopt;
  std::vector<JobPrint> prints;
  std::array<uint8_t, jobstream::kPageHeaderSize> header{};
  bool readable = true;
  uint64_t off = jobstream::kJobHeaderSize;
  // The loop runs only while a whole page header still fits inside the job's size.
  while (off + jobstream::kPageHeaderSize <= size) {
    auto n = os::readFileAt(file, off, header);
    readable = n.has_value();
    // A short read ends the list but keeps it; only a failed read makes the call return nullopt,
    // even after earlier prints.
    if (!n || *n != header.size()) break;
    JobPrint p;
    p.width = le::u32(header, jobstream::PageHeader::kWidthOffset);
    p.height = le::u32(header, jobstream::PageHeader::kHeightOffset);
    p.copies = le::u32(header, jobstream::PageHeader::kCopiesOffset);
    p.mediaSizeCode = le::u32(header, jobstream::PageHeader::kMediaSizeCodeOffset);
    p.printMethod = le::u32(header, jobstream::PageHeader::kPrintMethodOffset);
    // 32-bit sizes cannot overflow 64 bits here.
    uint64_t pixels = uint64_t{p.width} * p.height * jobstream::kBytesPerPixel;
    // A print ends at its header plus width times height times kBytesPerPixel bytes, plus the page
    // end; a print that would pass size ends the list there.
    uint64_t end = off + jobstream::kPageHeaderSize + pixels + jobstream::kPageEndSize;
    if (end > size) break;
    p.endOffset = end;
    prints.push_back(p);
    off = end;
  }
  os::closeFile(file);
  if (!readable) return std::nullopt;
  return prints;
}

}  // namespace q7310::app
