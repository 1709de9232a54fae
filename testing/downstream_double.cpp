/*
 * Implements a test double whose seven static operations are installed in a monitor table; the
 * table holds plain function pointers with no context, so each operation reaches its object
 * through a process-wide active pointer. Construction saves the previously active double and takes
 * its place, and destruction restores that one only if this object is still active. Each operation
 * locks the double's mutex, appends its name to calls_, and checks the handle against the address
 * of handleToken_ before recording arguments or using a scripted failure. Scripted failures are
 * one-shot: the stored error goes to setLastError and is reset to zero.
 */
#include "testing/downstream_double.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/os/errors.h"

namespace q7310::testing {

namespace {
// Guards only activeDouble; each double's own state is under its mutex_.
std::mutex activeMutex;
DownstreamDouble* activeDouble = nullptr;

// Copies up to the terminating zero; a null pointer gives an empty string, so recording a null
// name is harmless.
std::u16string wide(const char16_t* text) {
  if (text == nullptr) return {};
  size_t n = 0;
  while (text[n] != 0) ++n;
  return std::u16string(text, n);
}
}  // namespace

DownstreamDouble::DownstreamDouble() {
  table_.openPort = &openPort;
  table_.startDocPort = &startDocPort;
  table_.writePort = &writePort;
  table_.readPort = &readPort;
  table_.endDocPort = &endDocPort;
  table_.closePort = &closePort;
  table_.getPrinterDataFromPort = &getPrinterDataFromPort;
  std::lock_guard lock(activeMutex);
  // Saving the former double lets nested doubles hand activity back when the inner one is
  // destroyed.
  previous_ = activeDouble;
  activeDouble = this;
}

DownstreamDouble::~DownstreamDouble() {
  std::lock_guard lock(activeMutex);
  // Only the active double restores its predecessor; destroying another leaves the active one in
  // place.
  if (activeDouble == this) activeDouble = previous_;
}

// The operations dereference the result without a check, so a double must be active whenever the
// table is called.
DownstreamDouble* DownstreamDouble::active() {
  std::lock_guard lock(activeMutex);
  return activeDouble;
}

void DownstreamDouble::answerReads(std::vector<uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  reads_.push_back(std::move(bytes));
}
// Error 0 means no failure, so passing 0 clears a pending one.
void DownstreamDouble::failNextOpen(uint32_t error) {
  std::lock_guard lock(mutex_);
  openError_ = error;
}
void DownstreamDouble::failNextStartDoc(uint32_t error) {
  std::lock_guard lock(mutex_);
  startDocError_ = error;
}
void DownstreamDouble::failNextWrite(uint32_t error) {
  std::lock_guard lock(mutex_);
  writeError_ = error;
}
// The default UINT32_MAX lets every write take the whole buffer.
void DownstreamDouble::limitWrites(uint32_t bytesPerCall) {
  std::lock_guard lock(mutex_);
  writeLimit_ = bytesPerCall;
}
void DownstreamDouble::answerPrinterData(std::u16string data) {
  std::lock_guard lock(mutex_);
  printerData_ = std::move(data);
}

size_t DownstreamDouble::answersLeft() const {
  std::lock_guard lock(mutex_);
  return reads_.size();
}

std::vector<std::string> DownstreamDouble::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}
std::u16string DownstreamDouble::openedPortName() const {
  std::lock_guard lock(mutex_);
  return openedPortName_;
}
std::vector<DownstreamDouble::StartDoc> DownstreamDouble::startDocs() const {
  std::lock_guard lock(mutex_);
  return startDocs_;
}
std::vector<uint8_t> DownstreamDouble::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}
std::vector<uint32_t> DownstreamDouble::writeSizes() const {
  std::lock_guard lock(mutex_);
  return writeSizes_;
}
std::vector<uint32_t> DownstreamDouble::readSizes() const {
  std::lock_guard lock(mutex_);
  return readSizes_;
}
uint32_t DownstreamDouble::lastControlCode() const {
  std::lock_guard lock(mutex_);
  return lastControlCode_;
}
std::u16string DownstreamDouble::lastValueName() const {
  std::lock_guard lock(mutex_);
  return lastValueName_;
}
bool DownstreamDouble::handlesMatched() const {
  std::lock_guard lock(mutex_);
  return handlesMatched_;
}

// The caller holds mutex_.
bool DownstreamDouble::checkHandle(spooler::MonitorHandle handle) {
  // The token's address is unique per double, so a handle from another double is rejected.
  if (handle == &handleToken_) return true;
  // Once false it stays false for the rest of the double's life.
  handlesMatched_ = false;
  os::setLastError(os::kErrorInvalidHandle);
  return false;
}

bool DownstreamDouble::openPort(const char16_t* portName, spooler::MonitorHandle* handle) {
  DownstreamDouble* self = active();
  std::lock_guard lock(self->mutex_);
  self->calls_.push_back("OpenPort");
  // The port name is recorded even when the open is scripted to fail.
  self->openedPortName_ = wide(portName);
  if (self->openError_ != 0) {
    // exchange hands over the error and resets it, so only this one call fails.
    os::setLastError(std::exchange(self->openError_, 0));
    return false;
  }
  *handle = &self->handleToken_;
  return true;
}

bool DownstreamDouble::startDocPort(spooler::MonitorHandle port, const char16_t* printerName, uint32_t jobId,
                                    uint32_t level, const void* docInfo) {
  DownstreamDouble* self = active();
  std::lock_guard lock(self->mutex_);
  self->calls_.push_back("StartDocPort");
  // The call is already recorded, so calls() also lists calls with a wrong handle.
  if (!self->checkHandle(port)) return false;
  self->startDocs_.push_back(StartDoc{wide(printerName), jobId, level, docInfo});
  if (self->startDocError_ != 0) {
    os::setLastError(std::exchange(self->startDocError_, 0));
    return false;
  }
  return true;
}

bool DownstreamDouble::writePort(spooler::MonitorHandle port, const uint8_t* buffer, uint32_t size,
                                 uint32_t* written) {
  DownstreamDouble* self = active();
  std::lock_guard lock(self->mutex_);
  self->calls_.push_back("WritePort");
  *written = 0;
  if (!self->checkHandle(port)) return false;
  // Recorded before the scripted error, so a failed write still shows in writeSizes.
  self->writeSizes_.push_back(size);
  if (self->writeError_ != 0) {
    os::setLastError(std::exchange(self->writeError_, 0));
    return false;
  }
  // With a limit of 3 and 10 bytes offered, the first 3 are kept and the caller is told 3.
  uint32_t take = std::min(size, self->writeLimit_);
  self->written_.insert(self->written_.end(), buffer, buffer + take);
  *written = take;
  return true;
}

bool DownstreamDouble::readPort(spooler::MonitorHandle port, uint8_t* buffer, uint32_t size, uint32_t* read) {
  DownstreamDouble* self = active();
  std::lock_guard lock(self->mutex_);
  self->calls_.push_back("ReadPort");
  *read = 0;
  if (!self->checkHandle(port)) return false;
  self->readSizes_.push_back(size);
  // With no script the read succeeds with 0 bytes, its size still recorded.
  if (self->reads_.empty()) return true;
  std::vector<uint8_t>& answer = self->reads_.front();
  // A 5-byte answer read with size 3 gives 3 bytes; the next read gives the remaining 2 and pops
  // it, never reaching into the following answer.
  uint32_t give = static_cast<uint32_t>(std::min<size_t>(size, answer.size()));
  if (give > 0) std::memcpy(buffer, answer.data(), give);  // an empty answer has no data pointer
  answer.erase(answer.begin(), answer.begin() + give);
  // An empty scripted answer gives 0 bytes and is dropped by the first read that meets it.
  if (answer.empty()) self->reads_.pop_front();
  *read = give;
  return true;
}

bool DownstreamDouble::endDocPort(spooler::MonitorHandle port) {
  DownstreamDouble* self = active();
  std::lock_guard lock(self->mutex_);
  self->calls_.push_back("EndDocPort");
  return self->checkHandle(port);
}

bool DownstreamDouble::closePort(spooler::MonitorHandle port) {
  DownstreamDouble* self = active();
  std::lock_guard lock(self->mutex_);
  self->calls_.push_back("ClosePort");
  return self->checkHandle(port);
}

bool DownstreamDouble::getPrinterDataFromPort(spooler::MonitorHandle port, uint32_t controlCode,
                                              const char16_t* valueName, const char16_t*, uint32_t,
                                              char16_t* outBuffer, uint32_t outSize, uint32_t* returned) {
  DownstreamDouble* self = active();
  std::lock_guard lock(self->mutex_);
  self->calls_.push_back("GetPrinterDataFromPort");
  if (!self->checkHandle(port)) return false;
  self->lastControlCode_ = controlCode;
  self->lastValueName_ = wide(valueName);
  // The size is in bytes with no terminator: "ab" gives 4.
  uint32_t bytes = static_cast<uint32_t>(self->printerData_.size() * sizeof(char16_t));
  // Set before the buffer check, so a failing call still tells the caller how many bytes it needs.
  if (returned != nullptr) *returned = bytes;
  if (outBuffer == nullptr || outSize < bytes) {
    os::setLastError(os::kErrorInsufficientBuffer);
    return false;
  }
  std::memcpy(outBuffer, self->printerData_.data(), bytes);
  return true;
}

}  // namespace q7310::testing
