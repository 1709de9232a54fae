// The shared status record: the port monitor publishes each open port's
// printer status in a named 376-byte section, guarded by a named mutex, where
// the status monitor and `q7310 status` read it from other processes. The
// status monitor writes two fields of its own (reader attached, connected)
// and may fill the counters while nobody has published yet, so writers touch
// only their own fields and never clear a record that already exists.
//
// Layout (little-endian, packed): see the kOff* constants below.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/protocol/printer_protocol.h"
#include "platform/os/kernel_objects.h"

namespace q7310::share {

inline constexpr size_t kStatusShareSize = 376;
inline constexpr uint32_t kModelNumber = 7310;
inline constexpr uint32_t kStatusPartSize = 288;  // from offset 88 to the end

inline constexpr size_t kOffRecordSize = 0;
inline constexpr size_t kOffModel = 4;
inline constexpr size_t kOffReaderAttached = 8;
inline constexpr size_t kOffDownloadActive = 12;
inline constexpr size_t kOffConnected = 16;
inline constexpr size_t kOffReserved20 = 20;  // 64 bytes
inline constexpr size_t kOffStatusCode = 84;
inline constexpr size_t kOffStatusPartSize = 88;
inline constexpr size_t kOffCmdResult = 92;
inline constexpr size_t kOffCmdError = 94;
inline constexpr size_t kOffErrMajor = 96;
inline constexpr size_t kOffErrMinor = 98;
inline constexpr size_t kOffPrnStatus = 100;
inline constexpr size_t kOffBufSize = 102;
inline constexpr size_t kOffReserved104 = 104;  // 32 bytes
inline constexpr size_t kOffBank1 = 136;        // print ID, fields A, B, C: u16 each
inline constexpr size_t kOffReserved144 = 144;  // 34 bytes
inline constexpr size_t kOffBank2 = 178;
inline constexpr size_t kOffReserved186 = 186;  // 34 bytes
inline constexpr size_t kOffCounters = 220;     // the counters block, 88 bytes
inline constexpr size_t kCountersSize = 88;
inline constexpr size_t kOffLifetimeCount = 220;
inline constexpr size_t kOffMaintenanceCount = 224;
inline constexpr size_t kOffPaperCount = 228;
inline constexpr size_t kOffCutterCount = 232;
inline constexpr size_t kOffHeadCount = 236;
inline constexpr size_t kOffRibbonRemaining = 240;
inline constexpr size_t kOffReserved244 = 244;  // 64 bytes
inline constexpr size_t kOffStatusByte70 = 308;
inline constexpr size_t kOffReserved312 = 312;  // 64 bytes
inline constexpr size_t kBankShareSize = 8;

static_assert(kOffReserved20 + 64 == kOffStatusCode);
static_assert(kOffStatusPartSize + kStatusPartSize == kStatusShareSize);
static_assert(kOffBufSize + 2 == kOffReserved104 && kOffReserved104 + 32 == kOffBank1);
static_assert(kOffBank1 + kBankShareSize == kOffReserved144 && kOffReserved144 + 34 == kOffBank2);
static_assert(kOffBank2 + kBankShareSize == kOffReserved186 && kOffReserved186 + 34 == kOffCounters);
static_assert(kOffRibbonRemaining + 4 == kOffReserved244 && kOffReserved244 + 64 == kOffStatusByte70);
static_assert(kOffCounters + kCountersSize == kOffStatusByte70);
static_assert(kOffStatusByte70 + 4 == kOffReserved312 && kOffReserved312 + 64 == kStatusShareSize);

// The idle reset: ready, command accepted, everything else of the status part
// up to the counters cleared; counters and byte 70 keep their values.
inline constexpr uint32_t kIdleStatusCode = 0x01000000;
inline constexpr uint16_t kIdleCmdResult = 1;
inline constexpr size_t kOffIdleClearBegin = kOffCmdResult;
inline constexpr size_t kOffIdleClearEnd = kOffCounters;

using Record = std::array<uint8_t, kStatusShareSize>;
using Bytes = std::span<uint8_t, kStatusShareSize>;
using ConstBytes = std::span<const uint8_t, kStatusShareSize>;

struct BankShare {
  uint16_t printId = 0;
  uint16_t fieldA = 0;
  uint16_t fieldB = 0;
  uint16_t fieldC = 0;
  bool operator==(const BankShare&) const = default;
};

// Every field of the record (reserved ranges are not kept).
struct StatusShare {
  uint32_t recordSize = 0;
  uint32_t model = 0;
  uint32_t readerAttached = 0;
  uint32_t downloadActive = 0;
  uint32_t connected = 0;
  uint32_t statusCode = 0;
  uint32_t statusPartSize = 0;
  uint16_t cmdResult = 0;
  uint16_t cmdError = 0;
  uint16_t errMajor = 0;
  uint16_t errMinor = 0;
  uint16_t prnStatus = 0;
  uint16_t bufSize = 0;
  std::array<BankShare, 2> banks{};
  uint32_t lifetimeCount = 0;
  uint32_t maintenanceCount = 0;
  uint32_t paperCount = 0;
  uint32_t cutterCount = 0;
  uint32_t headCount = 0;
  uint32_t ribbonRemaining = 0;
  uint32_t statusByte70 = 0;
  bool operator==(const StatusShare&) const = default;
};

StatusShare decodeStatusShare(ConstBytes bytes);
// Writes every field and zeroes the reserved ranges.
void encodeStatusShare(Bytes out, const StatusShare& share);

// A new record: all zero but the record size, the model and the status part size.
void writeFreshRecord(Bytes record);
// The port monitor's publication of a 77-byte status answer and its code:
// the response fields, the banks (without their status bytes), the counters
// and byte 70. The status monitor's fields and the reserved ranges stay.
void writePublishedStatus(Bytes record, uint32_t statusCode, const protocol::PrinterStatusRecord& status);
void writeIdleReset(Bytes record);

// "Global\ZEL_S7310_MAPPING_<port>" and "Global\ZEL_S7310_MUTEX_<port>", with
// the port name exactly as given (a colon stays).
std::string sectionName(std::string_view portName, uint32_t model = kModelNumber);
std::string mutexName(std::string_view portName, uint32_t model = kModelNumber);
// The port names of the status sections of this model that exist now.
std::vector<std::string> publishedPorts(uint32_t model = kModelNumber);

// One port's record and its mutex. Every access owns the mutex (no time
// limit: a writer holds it only for a copy).
class StatusSection {
 public:
  // Creates the mutex and the section, or opens them; a section that did not
  // exist is given the fresh record, one that did keeps its content. nullptr
  // when either object cannot be had (last error set); nothing is kept then.
  static std::unique_ptr<StatusSection> create(std::string_view portName, bool* existed = nullptr);
  // Opens an existing record; nullptr (kErrorFileNotFound) when there is none.
  static std::unique_ptr<StatusSection> open(std::string_view portName);

  // Runs change on the record while owning the mutex. Blocks for the mutex.
  template <typename Change>
  void update(Change&& change) {
    Lock lock(*mutex_);
    change(bytes());
  }
  // A copy of the record, taken while owning the mutex. Blocks for the mutex.
  Record copy();
  StatusShare read() { return decodeStatusShare(copy()); }

  const std::string& portName() const { return portName_; }

 private:
  struct Lock {
    explicit Lock(os::Mutex& mutex);
    ~Lock();
    os::Mutex& mutex;
  };
  StatusSection(std::unique_ptr<os::Mutex> mutex, std::unique_ptr<os::Section> section, std::string portName);
  Bytes bytes() { return Bytes(section_->data(), kStatusShareSize); }

  std::unique_ptr<os::Mutex> mutex_;
  std::unique_ptr<os::Section> section_;
  std::string portName_;
};

// One readable line: "<port>: <state> | download <yes/no> | code 0x........ |
// prints ... ribbon ...". An empty record (nothing published yet) says so.
std::string describeRecord(std::string_view portName, const StatusShare& share);

}  // namespace q7310::share
