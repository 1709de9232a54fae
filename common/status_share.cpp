/*
 * Encodes and decodes the fixed 376-byte little-endian status record and provides in-place writers
 * that each touch only their own owner's fields. It also builds the section and mutex names for a
 * port and model, and wraps one port's named section and its mutex in StatusSection.
 * decodeStatusShare and encodeStatusShare move every field between a StatusShare and the bytes.
 * writeFreshRecord, writePublishedStatus and writeIdleReset patch a live record and are meant to
 * run inside StatusSection::update so the mutex is held. create or open obtains both kernel
 * objects, copy and read take a snapshot under the mutex, and describeRecord turns a decoded
 * record into one status line.
 */
#include "common/status_share.h"

#include <algorithm>
#include <cstdio>

#include "common/le.h"
#include "common/protocol/status_code.h"
#include "platform/os/clock.h"
#include "platform/os/errors.h"

namespace q7310::share {

namespace {

// Four u16 values at off, off+2, off+4 and off+6, in the member order of BankShare.
BankShare readBank(ConstBytes b, size_t off) {
  return {le::u16(b, off), le::u16(b, off + 2), le::u16(b, off + 4), le::u16(b, off + 6)};
}

void putBank(Bytes b, size_t off, const BankShare& bank) {
  le::putU16(b, off, bank.printId);
  le::putU16(b, off + 2, bank.fieldA);
  le::putU16(b, off + 4, bank.fieldB);
  le::putU16(b, off + 6, bank.fieldC);
}

// Writes only the six u32 counters at offsets 220 to 243; the rest of the counters block and the
// other fields of s are not written.
void putCounters(Bytes b, const StatusShare& s) {
  le::putU32(b, kOffLifetimeCount, s.lifetimeCount);
  le::putU32(b, kOffMaintenanceCount, s.maintenanceCount);
  le::putU32(b, kOffPaperCount, s.paperCount);
  le::putU32(b, kOffCutterCount, s.cutterCount);
  le::putU32(b, kOffHeadCount, s.headCount);
  le::putU32(b, kOffRibbonRemaining, s.ribbonRemaining);
}

// For kind "MAPPING" and model 7310 this gives "Global\ZEL_S7310_MAPPING_" (one backslash at run
// time); callers append the port name unchanged.
std::string namePrefix(const char* kind, uint32_t model) {
  return "Global\\ZEL_S" + std::to_string(model) + "_" + kind + "_";
}

}  // namespace

// Reserved ranges are not read, so decoding and then encoding gives the same fields but zeroed
// reserved bytes.
StatusShare decodeStatusShare(ConstBytes b) {
  StatusShare s;
  s.recordSize = le::u32(b, kOffRecordSize);
  s.model = le::u32(b, kOffModel);
  s.readerAttached = le::u32(b, kOffReaderAttached);
  s.downloadActive = le::u32(b, kOffDownloadActive);
  s.connected = le::u32(b, kOffConnected);
  s.statusCode = le::u32(b, kOffStatusCode);
  s.statusPartSize = le::u32(b, kOffStatusPartSize);
  s.cmdResult = le::u16(b, kOffCmdResult);
  s.cmdError = le::u16(b, kOffCmdError);
  s.errMajor = le::u16(b, kOffErrMajor);
  s.errMinor = le::u16(b, kOffErrMinor);
  s.prnStatus = le::u16(b, kOffPrnStatus);
  s.bufSize = le::u16(b, kOffBufSize);
  s.banks[0] = readBank(b, kOffBank1);
  s.banks[1] = readBank(b, kOffBank2);
  s.lifetimeCount = le::u32(b, kOffLifetimeCount);
  s.maintenanceCount = le::u32(b, kOffMaintenanceCount);
  s.paperCount = le::u32(b, kOffPaperCount);
  s.cutterCount = le::u32(b, kOffCutterCount);
  s.headCount = le::u32(b, kOffHeadCount);
  s.ribbonRemaining = le::u32(b, kOffRibbonRemaining);
  s.statusByte70 = le::u32(b, kOffStatusByte70);
  return s;
}

void encodeStatusShare(Bytes b, const StatusShare& s) {
  // Zeroing first makes every reserved byte come out 0, whatever the buffer held before.
  std::fill(b.begin(), b.end(), uint8_t{0});
  le::putU32(b, kOffRecordSize, s.recordSize);
  le::putU32(b, kOffModel, s.model);
  le::putU32(b, kOffReaderAttached, s.readerAttached);
  le::putU32(b, kOffDownloadActive, s.downloadActive);
  le::putU32(b, kOffConnected, s.connected);
  le::putU32(b, kOffStatusCode, s.statusCode);
  le::putU32(b, kOffStatusPartSize, s.statusPartSize);
  le::putU16(b, kOffCmdResult, s.cmdResult);
  le::putU16(b, kOffCmdError, s.cmdError);
  le::putU16(b, kOffErrMajor, s.errMajor);
  le::putU16(b, kOffErrMinor, s.errMinor);
  le::putU16(b, kOffPrnStatus, s.prnStatus);
  le::putU16(b, kOffBufSize, s.bufSize);
  putBank(b, kOffBank1, s.banks[0]);
  putBank(b, kOffBank2, s.banks[1]);
  putCounters(b, s);
  le::putU32(b, kOffStatusByte70, s.statusByte70);
}

// Clears all 376 bytes, then sets size 376, model 7310 and status part size 288; describeRecord
// shows such a record as NO STATUS YET because cmdResult is 0.
void writeFreshRecord(Bytes b) {
  std::fill(b.begin(), b.end(), uint8_t{0});
  le::putU32(b, kOffRecordSize, static_cast<uint32_t>(kStatusShareSize));
  le::putU32(b, kOffModel, kModelNumber);
  le::putU32(b, kOffStatusPartSize, kStatusPartSize);
}

// Offsets 0 to 83 (creation fields, the status monitor's fields, reserved bytes), 88 to 91 and the
// reserved ranges are left alone, so a publication never wipes values the status monitor wrote.
void writePublishedStatus(Bytes b, uint32_t statusCode, const protocol::PrinterStatusRecord& status) {
  const protocol::CommandResponse& r = status.response;
  le::putU32(b, kOffStatusCode, statusCode);
  le::putU16(b, kOffCmdResult, r.cmdResult);
  le::putU16(b, kOffCmdError, r.cmdError);
  le::putU16(b, kOffErrMajor, r.errMajor);
  le::putU16(b, kOffErrMinor, r.errMinor);
  le::putU16(b, kOffPrnStatus, r.prnStatus);
  le::putU16(b, kOffBufSize, r.bufSize);
  // Only the first four members of each protocol::Bank are shared; any further member of the bank
  // is not stored.
  const size_t bankOffsets[2] = {kOffBank1, kOffBank2};
  for (size_t i = 0; i < 2; ++i) {
    const protocol::Bank& bank = status.banks[i];
    putBank(b, bankOffsets[i], {bank.printId, bank.fieldA, bank.fieldB, bank.fieldC});
  }
  // A throwaway StatusShare only carries the six counters to putCounters; none of its other fields
  // is written.
  StatusShare counters;
  counters.lifetimeCount = status.lifetimeCount;
  counters.maintenanceCount = status.maintenanceCount;
  counters.paperCount = status.paperCount;
  counters.cutterCount = status.cutterCount;
  counters.headCount = status.headCount;
  counters.ribbonRemaining = status.ribbonRemaining;
  putCounters(b, counters);
  le::putU32(b, kOffStatusByte70, status.byte70);
}

// The fill clears offsets 92 to 219, the cmdResult slot included, so cmdResult has to be written
// after it; the counters from 220 on, byte 70 and everything below 92 except the status code keep
// their values.
void writeIdleReset(Bytes b) {
  le::putU32(b, kOffStatusCode, kIdleStatusCode);
  std::fill(b.begin() + kOffIdleClearBegin, b.begin() + kOffIdleClearEnd, uint8_t{0});
  le::putU16(b, kOffCmdResult, kIdleCmdResult);
}

std::string sectionName(std::string_view portName, uint32_t model) {
  return namePrefix("MAPPING", model) + std::string(portName);
}

std::string mutexName(std::string_view portName, uint32_t model) {
  return namePrefix("MUTEX", model) + std::string(portName);
}

// Lists every section name and keeps those strictly longer than the prefix that starts with it,
// returning only the port part; because the prefix carries the model number, sections of other
// models and unrelated names are skipped.
std::vector<std::string> publishedPorts(uint32_t model) {
  const std::string prefix = namePrefix("MAPPING", model);
  std::vector<std::string> ports;
  for (const std::string& name : os::listSections()) {
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
      ports.push_back(name.substr(prefix.size()));
    }
  }
  return ports;
}

StatusSection::Lock::Lock(os::Mutex& m) : mutex(m) {
  // An owner that died mid-write leaves the record as it was; taking over is
  // all that can be done.
  mutex.wait(os::kInfinite);
}

// The destructor releases the mutex when the scope ends, including by an exception thrown from the
// change.
StatusSection::Lock::~Lock() { mutex.release(); }

StatusSection::StatusSection(std::unique_ptr<os::Mutex> mutex, std::unique_ptr<os::Section> section,
                             std::string portName)
    : mutex_(std::move(mutex)), section_(std::move(section)), portName_(std::move(portName)) {}

// existed is cleared first so it reads false on every failure path; the mutex is obtained before
// the section, and when the section fails the mutex is released with its unique_ptr. Only a newly
// made section gets the fresh record, written under the mutex. The last error is set at the very
// end, so the caller sees AlreadyExists or Success, whatever the calls before it left behind.
std::unique_ptr<StatusSection> StatusSection::create(std::string_view portName, bool* existed) {
  if (existed != nullptr) *existed = false;
  auto mutex = os::Mutex::create(mutexName(portName));
  if (!mutex) return nullptr;
  bool sectionExisted = false;
  auto section = os::Section::create(sectionName(portName), kStatusShareSize, &sectionExisted);
  if (!section) return nullptr;
  std::unique_ptr<StatusSection> share(
      new StatusSection(std::move(mutex), std::move(section), std::string(portName)));
  if (!sectionExisted) share->update([](Bytes record) { writeFreshRecord(record); });
  if (existed != nullptr) *existed = sectionExisted;
  os::setLastError(sectionExisted ? os::kErrorAlreadyExists : os::kErrorSuccess);
  return share;
}

// Opens the section first, then the mutex; if either is missing the result is nullptr, and an
// opened section is released again.
std::unique_ptr<StatusSection> StatusSection::open(std::string_view portName) {
  auto section = os::Section::open(sectionName(portName), kStatusShareSize);
  if (!section) return nullptr;
  auto mutex = os::Mutex::open(mutexName(portName));
  if (!mutex) return nullptr;
  return std::unique_ptr<StatusSection>(new StatusSection(std::move(mutex), std::move(section), std::string(portName)));
}

// The copy goes through update, so reading waits for the mutex exactly as a writer would and never
// sees a half-written record.
Record StatusSection::copy() {
  Record record{};
  update([&record](Bytes bytes) { std::copy(bytes.begin(), bytes.end(), record.begin()); });
  return record;
}

namespace {

// Builds "<class>, <state>": the class comes from the status code, with host-class details 1 to 3
// named and any other host detail shown as COMMAND FAILURE. The state is describeState's text for
// the response, or "STATE 0x.." when that text is empty. The error bytes are appended when the
// printer state is the error state or the command failed.
std::string stateText(const StatusShare& s) {
  using namespace protocol;
  std::string code;
  switch (statusClass(s.statusCode)) {
    case kClassReady: code = "READY"; break;
    case kClassPrinterError: code = "PRINTER ERROR"; break;
    case kClassBusy: code = "BUSY"; break;
    case kClassHost:
      switch (statusDetail(s.statusCode)) {
        case 0x01: code = "WRITE ERROR"; break;
        case 0x02: code = "READ ERROR"; break;
        case 0x03: code = "UNSUPPORTED MEDIA"; break;
        default: code = "COMMAND FAILURE"; break;
      }
      break;
    default: code = "UNKNOWN"; break;
  }
  CommandResponse response;
  // Each u16 field is narrowed to 8 bits, so only its low byte reaches describeState.
  response.cmdResult = static_cast<uint8_t>(s.cmdResult);
  response.cmdError = static_cast<uint8_t>(s.cmdError);
  response.errMajor = static_cast<uint8_t>(s.errMajor);
  response.errMinor = static_cast<uint8_t>(s.errMinor);
  response.prnStatus = static_cast<uint8_t>(s.prnStatus);
  std::string state(describeState(response).text);
  char detail[64];
  if (state.empty()) {
    std::snprintf(detail, sizeof detail, "STATE 0x%02X", s.prnStatus);
    state = detail;
  }
  if (s.prnStatus == kStateError || s.cmdResult == kCmdResultFailed) {
    std::snprintf(detail, sizeof detail, " (%02X %02X %02X)", s.cmdError, s.errMajor, s.errMinor);
    state += detail;
  }
  return code + ", " + state;
}

}  // namespace

// An all-zero record (size 0) and a record of another model end the line early; a record with the
// right model but cmdResult 0 has had nothing published and shows NO STATUS YET; any other record
// gets stateText. In every case except the first two, the download flag, code and counters follow.
std::string describeRecord(std::string_view portName, const StatusShare& s) {
  std::string line(portName);
  line += ": ";
  if (s.recordSize == 0) return line + "no status record";
  if (s.model != kModelNumber) return line + "record of model " + std::to_string(s.model);
  if (s.cmdResult == 0) {
    line += "NO STATUS YET";
  } else {
    line += stateText(s);
  }
  // snprintf truncates to the buffer size rather than overrunning it.
  char rest[256];
  std::snprintf(rest, sizeof rest,
                " | download %s | code 0x%08X | prints %u (since maintenance %u, since paper %u) | cutter %u"
                " | head %u | ribbon %u left",
                s.downloadActive != 0 ? "active" : "idle", s.statusCode, s.lifetimeCount, s.maintenanceCount,
                s.paperCount, s.cutterCount, s.headCount, s.ribbonRemaining);
  return line + rest;
}

}  // namespace q7310::share
