// The printer's answers as the port monitor reads them. One small page goes
// through the monitor's own operations (OpenPortEx, StartDocPort, WritePort
// until the document is taken, EndDocPort, ClosePort) and so through its
// printing engine's exchanges: status, media, the image correction blocks,
// the print command and the download. The downstream port in front of the
// printer answers ReadPort from the input: a list of answers, each a
// little-endian u16 length and that many bytes (the last one cut short by the
// end of the input). A read gets at most one answer and no more of it than
// it asks for; an answer of length 0 is a read that gets nothing. Once the
// answers are used up reads get nothing, and the document is driven only a
// few calls further. Time is virtual, so the engine's waits cost nothing.
#include <cstdint>
#include <memory>
#include <vector>

#include "Q7310LM/monitor.h"
#include "common/job_stream.h"
#include "fuzz/support.h"
#include "platform/os/library.h"
#include "platform/spooler/printers.h"
#include "testing/downstream_double.h"

namespace {

using namespace q7310;

constexpr const char* kPrinter = "Photo";
constexpr const char16_t* kPrinterWide = u"Photo";
constexpr const char16_t* kPort = u"FUZZ_001:";
// A page small enough to convert in no time; the answers' media entries
// decide whether the printer takes it.
constexpr uint32_t kPageWidth = 8;
constexpr uint32_t kPageHeight = 4;

// Bounds on driving one document: calls in all, and calls begun with the
// answers already used up.
constexpr int kMaxCalls = 256;
constexpr int kMaxCallsWithoutAnswers = 1;

std::vector<uint8_t> pageStream() {
  std::vector<uint8_t> stream;
  const auto job = jobstream::JobHeader{}.bytes();
  stream.insert(stream.end(), job.begin(), job.end());
  jobstream::PageHeader page;
  page.width = kPageWidth;
  page.height = kPageHeight;
  page.laminate = jobstream::kLaminateGlossy;
  const auto header = page.bytes();
  stream.insert(stream.end(), header.begin(), header.end());
  for (uint32_t i = 0; i < kPageWidth * kPageHeight * 3; ++i) stream.push_back(static_cast<uint8_t>(i * 7));
  const uint8_t end[] = {0x04, 0x03, 0x02, 0x01};
  stream.insert(stream.end(), std::begin(end), std::end(end));
  return stream;
}

std::vector<std::unique_ptr<os::Library>> gKeptLoaded;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::useFreshRoot();
  fuzz::useVirtualClock();
  spooler::addPrinter({kPrinter, "FUZZ_001:", "Veltrano DPX-Q7310"});
  // The engine loads the bridge (which loads the imaging library) for every
  // page and releases it again. Holding both for the whole run keeps their
  // code mapped, which libFuzzer's coverage counters need, and saves the
  // loading.
  for (const char* name : {"Q7310YMC.dll", "Q7310IP.dll"}) {
    if (auto library = os::Library::load(name)) gKeptLoaded.push_back(std::move(library));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> stream = pageStream();
  testing::DownstreamDouble downstream;
  fuzz::InputReader input(data, size);
  while (!input.empty()) {
    const uint16_t length = input.u16();
    const auto answer = input.take(length);
    downstream.answerReads(std::vector<uint8_t>(answer.begin(), answer.end()));
  }

  spooler::MonitorHandle port = nullptr;
  if (!lm::openPortEx(kPort, kPrinterWide, &port, downstream.table())) std::abort();
  spooler::DocInfo1 docInfo{u"fuzz", nullptr, u"RAW"};
  if (lm::startDocPort(port, kPrinterWide, 1, 1, &docInfo)) {
    size_t offset = 0;
    int callsWithoutAnswers = 0;
    for (int calls = 0; calls < kMaxCalls && offset < stream.size(); ++calls) {
      if (downstream.answersLeft() == 0 && ++callsWithoutAnswers > kMaxCallsWithoutAnswers) break;
      uint32_t written = 0;
      lm::writePort(port, stream.data() + offset, static_cast<uint32_t>(stream.size() - offset), &written);
      if (written > stream.size() - offset) std::abort();
      offset += written;
    }
    lm::endDocPort(port);
  }
  lm::closePort(port);
  return 0;
}
