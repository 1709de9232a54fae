// The port monitor's job stream reader, fed a stream in pieces of varying
// size as the spooler hands it over. Input: one byte that seeds the piece
// sizes, then the stream. The page printing steps are stand-ins that move
// straight on, so that every page's pixels and end signature are read; they
// check that a page reaches them with exactly the pixels its header asked for.
#include <cstdint>
#include <cstdlib>
#include <random>

#include "Q7310LM/job_reader.h"
#include "Q7310LM/page_steps.h"
#include "fuzz/support.h"

namespace {

using q7310::lm::JobRecord;
using q7310::lm::PortContext;
using q7310::lm::ReaderState;

class StraightOn final : public q7310::lm::PageSteps {
 public:
  bool statusCheckStep(PortContext&, JobRecord& job) override {
    const auto page = job.page();
    if (!job.rgbBuffer || uint64_t{job.rgbSize} != uint64_t{page.width} * page.height * 3) std::abort();
    return next(job, ReaderState::MediaCheck);
  }
  bool mediaCheckStep(PortContext&, JobRecord& job) override { return next(job, ReaderState::ImageConversion); }
  bool imageConversionStep(PortContext&, JobRecord& job) override { return next(job, ReaderState::PrintHeader); }
  bool printHeaderStep(PortContext&, JobRecord& job) override { return next(job, ReaderState::ImageDownload); }
  bool imageDownloadStep(PortContext&, JobRecord& job) override { return next(job, ReaderState::PageEnd); }

 private:
  static bool next(JobRecord& job, ReaderState state) {
    job.state = state;
    return true;
  }
};

// Calls in a row that take nothing before the stream counts as stuck: the
// five page steps take nothing, and a reader without a pixel buffer fails
// every call.
constexpr int kMaxCallsWithoutBytes = 16;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  q7310::fuzz::useFreshRoot();
  static StraightOn steps;
  q7310::lm::setPageSteps(&steps);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  q7310::fuzz::InputReader input(data, size);
  std::minstd_rand pieces(input.u8() + 1u);
  const std::span<const uint8_t> stream = input.rest();

  PortContext port;
  port.portName = u"FUZZ:";
  port.portNameUtf8 = "FUZZ:";
  JobRecord job;
  size_t offset = 0;
  int callsWithoutBytes = 0;
  while (offset < stream.size() && callsWithoutBytes < kMaxCallsWithoutBytes) {
    // Mostly small pieces, now and then one that holds the rest.
    const uint32_t draw = pieces();
    const size_t left = stream.size() - offset;
    const size_t piece = draw % 8 == 0 ? left : std::min<size_t>(left, 1 + draw % 300);
    uint32_t taken = 0;
    q7310::lm::readerStep(port, job, stream.subspan(offset, piece), taken);
    if (taken > piece) std::abort();  // a step takes only what it was offered
    offset += taken;
    callsWithoutBytes = taken == 0 ? callsWithoutBytes + 1 : 0;
  }
  return 0;
}
