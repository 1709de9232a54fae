/*
 * Opens the downstream monitor's port together with the named mutex and download event that guard
 * that port, then trades one command packet for a fixed-size answer. open has to succeed before
 * status or media is called. Each of those calls exchange, which waits for the lock, writes the
 * packet, reads until the answer is complete or the read limit passes and releases the mutex, then
 * decodes the record and checks its result. The port stays open for the object's life and is
 * closed by the destructor.
 */
#include "app/printer_query.h"

#include <vector>

#include "common/wide_text.h"
#include "platform/os/clock.h"

namespace q7310::app {

namespace {

constexpr uint32_t kLockPollMs = 50;

// The lock objects are named after the port name cut at a colon.
std::string lockSuffix(std::string_view portName) { return std::string(portName.substr(0, portName.find(':'))); }

}  // namespace

std::unique_ptr<PrinterQuery> PrinterQuery::open(std::string_view portName, const spooler::MonitorTable* downstream,
                                                 std::string& error) {
  std::unique_ptr<PrinterQuery> q(new PrinterQuery);
  q->downstream_ = downstream;
  const std::string suffix = lockSuffix(portName);
  // These names have to match the ones the port monitor uses for this port, or a question and a
  // print would not keep each other out.
  q->mutex_ = os::Mutex::create("Global\\Q7310_MUTEX_" + suffix);
  q->download_ = os::Event::create("Global\\Q7310_DOWNLOAD_" + suffix);
  if (!q->mutex_ || !q->download_) {
    error = "the printer lock of " + std::string(portName) + " cannot be opened";
    return nullptr;
  }
  const std::u16string name = text::toUtf16(portName);
  // A missing table or openPort entry fails like a refused open; the half-built object is freed by
  // its unique_ptr.
  if (downstream == nullptr || downstream->openPort == nullptr || !downstream->openPort(name.c_str(), &q->port_)) {
    error = "the port " + std::string(portName) + " cannot be opened";
    return nullptr;
  }
  return q;
}

PrinterQuery::~PrinterQuery() {
  // port_ is set only by a successful open, which also set downstream_.
  if (port_ != nullptr && downstream_->closePort != nullptr) downstream_->closePort(port_);
}

std::vector<uint8_t> PrinterQuery::exchange(uint16_t command, size_t size, std::string& error, uint32_t lockWaitMs) {
  // One deadline covers the whole wait, not each attempt.
  const uint64_t lockDeadline = os::tickCount64() + lockWaitMs;
  // Wait for the printer to be free: no download under way and the mutex
  // owned. The print path signals the download while it owns the mutex, so
  // the event is looked at again once the mutex is ours.
  for (;;) {
    const uint64_t now = os::tickCount64();
    if (!download_->isSignalled()) {
      // Past the deadline the wait is zero, so the last try at the mutex does not block.
      const uint32_t left = now < lockDeadline ? static_cast<uint32_t>(lockDeadline - now) : 0;
      const os::WaitResult w = mutex_->wait(left);
      // Abandoned counts as owned: the mutex is ours even though its last owner ended without
      // releasing it.
      if (w == os::WaitResult::Signalled || w == os::WaitResult::Abandoned) {
        if (!download_->isSignalled()) break;
        // A download began while we waited, so the mutex is handed back for the print path and the
        // loop polls again.
        mutex_->release();
      }
    }
    // Also reached when a download is signalled and the mutex was not tried, so a long download
    // ends the wait too.
    if (os::tickCount64() >= lockDeadline) {
      // The seconds round down: a wait of 2500 ms reads "2 s".
      error = "the printer is busy with a print (locked for more than " + std::to_string(lockWaitMs / 1000) + " s)";
      return {};
    }
    os::sleepMs(kLockPollMs);
  }
  // Releases the mutex on every return from here on, including failed writes and reads.
  struct Release {
    os::Mutex& m;
    ~Release() { m.release(); }
  } release{*mutex_};

  const std::vector<uint8_t> packet = protocol::commandPacket(command);
  uint32_t written = 0;
  // A short write fails the same as a refused one.
  if (downstream_->writePort == nullptr || !downstream_->writePort(port_, packet.data(), static_cast<uint32_t>(packet.size()), &written) ||
      written != packet.size()) {
    error = "the printer does not answer (it is not connected)";
    return {};
  }
  std::vector<uint8_t> answer(size);
  size_t got = 0;
  const uint64_t readDeadline = os::tickCount64() + kAnswerWaitMs;
  // readPort may deliver fewer bytes than asked, so reads repeat until the answer is complete or
  // kAnswerWaitMs has passed, whatever lockWaitMs was.
  while (got < size && os::tickCount64() < readDeadline) {
    uint32_t n = 0;
    if (!downstream_->readPort(port_, answer.data() + got, static_cast<uint32_t>(size - got), &n)) {
      error = "the printer does not answer (it is not connected)";
      return {};
    }
    got += n;
  }
  // A partial answer is treated as no answer.
  if (got != size) {
    error = "the printer did not answer in time";
    return {};
  }
  return answer;
}

std::optional<protocol::PrinterStatusRecord> PrinterQuery::status(std::string& error, uint32_t lockWaitMs) {
  auto bytes = exchange(protocol::kCmdGetStatus, protocol::kStatusRecordSize, error, lockWaitMs);
  if (bytes.empty()) return std::nullopt;
  auto record = protocol::decodeStatus(bytes);
  // A record that decodes but was not accepted by the printer is reported as not valid.
  if (!record || record->response.cmdResult != protocol::kCmdResultAccepted) {
    error = "the printer's status answer is not valid";
    return std::nullopt;
  }
  return record;
}

std::optional<protocol::MediaInfoRecord> PrinterQuery::media(std::string& error, uint32_t lockWaitMs) {
  auto bytes = exchange(protocol::kCmdGetMediaInfo, protocol::kMediaInfoSize, error, lockWaitMs);
  if (bytes.empty()) return std::nullopt;
  auto record = protocol::decodeMediaInfo(bytes);
  if (!record || record->response.cmdResult != protocol::kCmdResultAccepted) {
    error = "the printer's media answer is not valid";
    return std::nullopt;
  }
  return record;
}

}  // namespace q7310::app
