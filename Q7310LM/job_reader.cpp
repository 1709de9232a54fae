/*
 * Turns the bytes written to the port into pages, one writePort call at a time, as a state machine
 * kept in JobRecord. readerStep dispatches on job.state. The job header, page header and pixel
 * data are gathered across calls into fixed records or the RGB buffer, with job.filled as the
 * offset. The steps from pageSteps() take no bytes, and the page end record closes the page.
 * releasePage sets the record back to PageHeader for the next page. A step returns false after
 * logging a failure, and written tells the caller how many of the offered bytes were taken.
 */
#include "Q7310LM/job_reader.h"

#include <algorithm>
#include <cstring>

#include "Q7310LM/monitor_log.h"
#include "Q7310LM/page_steps.h"

namespace q7310::lm {

namespace {

// Copies what the current record still needs; true once it is complete.
bool collect(JobRecord& job, std::span<uint8_t> record, std::span<const uint8_t> bytes, uint32_t& written) {
  // filled never exceeds record.size(), so this cannot wrap. Example: a 32-byte record with filled
  // 20 and 100 bytes offered gives need 12 and take 12, and the call returns true; the other 88
  // bytes go back unwritten through written.
  uint32_t need = static_cast<uint32_t>(record.size()) - job.filled;
  uint32_t take = static_cast<uint32_t>(std::min<size_t>(need, bytes.size()));
  std::memcpy(record.data() + job.filled, bytes.data(), take);
  job.filled += take;
  written += take;
  return job.filled == record.size();
}

bool jobHeaderStep(PortContext& port, JobRecord& job, std::span<const uint8_t> bytes, uint32_t& written) {
  // With a partial header the state stays put and true is returned, so the next write keeps
  // filling the same record.
  if (!collect(job, job.jobHeader, bytes, written)) return true;
  bool ok = true;
  auto header = jobstream::JobHeader::read(job.jobHeader);
  // The record's own size field must match the known header size. A mismatch is logged, but the
  // state still moves on.
  if (header.recordSize != jobstream::kJobHeaderSize) {
    logPort(port, "ERROR:   INVALID JOB HEADER RECORD (%d, %d)", static_cast<int>(header.recordSize),
            static_cast<int>(jobstream::kJobHeaderSize));
    ok = false;
  }
  // The offset is reset so that the next record starts at byte 0.
  job.filled = 0;
  job.state = ReaderState::PageHeader;
  return ok;
}

bool pageHeaderStep(PortContext& port, JobRecord& job, std::span<const uint8_t> bytes, uint32_t& written) {
  if (!collect(job, job.pageHeader, bytes, written)) return true;
  bool ok = true;
  auto header = job.page();
  if (header.recordSize != jobstream::kPageHeaderSize) {
    logPort(port, "ERROR:   INVALID PAGE HEADER RECORD (%d, %d)", static_cast<int>(header.recordSize),
            static_cast<int>(jobstream::kPageHeaderSize));
    ok = false;
  } else {
    // The size comes from the stream: a product past the largest sensible page
    // (or past what the counters hold) is refused, never wrapped around.
    uint64_t pixels = uint64_t{header.width} * header.height;
    os::PageBuffer buffer;
    // Over the limit, the buffer stays empty and takes the same failure path as a failed
    // allocation.
    if (pixels <= kMaxPagePixels) buffer = os::PageBuffer::allocate(pixels * jobstream::kBytesPerPixel);
    if (!buffer) {
      logPort(port, "ERROR:   INSUFFICIENT MEMORY FOR RGB BUFFER");
      ok = false;
    } else {
      job.rgbBuffer = std::move(buffer);
      // rgbSize is the length pageDataStep fills before the page moves on.
      job.rgbSize = static_cast<uint32_t>(pixels * jobstream::kBytesPerPixel);
    }
  }
  // The state advances even on failure, so the next write meets pageDataStep's buffer check.
  job.filled = 0;
  job.state = ReaderState::PageData;
  return ok;
}

bool pageDataStep(PortContext& port, JobRecord& job, std::span<const uint8_t> bytes, uint32_t& written) {
  if (!job.rgbBuffer) {
    logPort(port, "RECEIVE RGB: RGB BUFFER IS NULL");
    return false;
  }
  // The whole RGB buffer is the record here. Once rgbSize bytes have arrived, byte intake stops at
  // StatusCheck.
  if (collect(job, std::span<uint8_t>(job.rgbBuffer.data(), job.rgbSize), bytes, written)) {
    job.filled = 0;
    job.state = ReaderState::StatusCheck;
  }
  return true;
}

bool pageEndStep(PortContext& port, JobRecord& job, std::span<const uint8_t> bytes, uint32_t& written) {
  if (!collect(job, job.pageEndBytes, bytes, written)) return true;
  job.pageEnd = jobstream::readPageEnd(job.pageEndBytes);
  bool ok = true;
  if (job.pageEnd != jobstream::kPageEndSignature) {
    logPort(port, "ERROR:   INVALID PAGE END SIGNATURE[%08X]", job.pageEnd);
    ok = false;
  }
  // Runs even after a bad signature, and sets the state back to PageHeader for the next page.
  releasePage(job);
  return ok;
}

}  // namespace

// Clears only per-page fields; jobHeader is left alone, so each record reads its job header once.
void releasePage(JobRecord& job) {
  job.printerImage.reset();
  job.rgbBuffer.reset();
  job.rgbSize = 0;
  job.state = ReaderState::PageHeader;
  job.filled = 0;
  job.pageHeader.fill(0);
  job.pageEndBytes.fill(0);
  job.pageEnd = 0;
  job.printerImageSize = 0;
  job.printerImageSent = 0;
  job.downloadBroken = false;
  job.printId = 0;
}

bool readerStep(PortContext& port, JobRecord& job, std::span<const uint8_t> bytes, uint32_t& written) {
  // Reset first, so the steps that take no bytes report 0.
  written = 0;
  switch (job.state) {
    case ReaderState::JobHeader: return jobHeaderStep(port, job, bytes, written);
    case ReaderState::PageHeader: return pageHeaderStep(port, job, bytes, written);
    case ReaderState::PageData: return pageDataStep(port, job, bytes, written);
    case ReaderState::StatusCheck: return pageSteps().statusCheckStep(port, job);
    case ReaderState::MediaCheck: return pageSteps().mediaCheckStep(port, job);
    case ReaderState::ImageConversion: return pageSteps().imageConversionStep(port, job);
    case ReaderState::PrintHeader: return pageSteps().printHeaderStep(port, job);
    case ReaderState::ImageDownload: return pageSteps().imageDownloadStep(port, job);
    case ReaderState::PageEnd: return pageEndStep(port, job, bytes, written);
  }
  // Reached only for a state value outside the listed cases.
  return false;
}

}  // namespace q7310::lm
