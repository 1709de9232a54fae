// Asks the printer on a port how it is and what it holds (Get status, Get
// media information), the way the port monitor asks: through the downstream
// port monitor's port, owning the printer mutex the port monitor uses for
// that port, and never while a print's data is going out (the download
// event), so a question never lands in the middle of the print path's
// exchange. Every call has a time limit on the platform clock.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/protocol/printer_protocol.h"
#include "platform/os/kernel_objects.h"
#include "platform/spooler/monitor_table.h"

namespace q7310::app {

class PrinterQuery {
 public:
  // Opens the port (as "Q7310_001") through the downstream monitor and the
  // port's printer lock objects. nullptr with a sentence in error.
  static std::unique_ptr<PrinterQuery> open(std::string_view portName, const spooler::MonitorTable* downstream,
                                            std::string& error);
  ~PrinterQuery();
  PrinterQuery(const PrinterQuery&) = delete;
  PrinterQuery& operator=(const PrinterQuery&) = delete;

  // nullopt with a sentence in error: the printer is locked (by a download
  // or another program) for longer than lockWaitMs, it did not answer within
  // the read limit, or it answered with something that is no such record.
  std::optional<protocol::PrinterStatusRecord> status(std::string& error, uint32_t lockWaitMs = kLockWaitMs);
  std::optional<protocol::MediaInfoRecord> media(std::string& error, uint32_t lockWaitMs = kLockWaitMs);

  // As long as the port monitor waits for the printer mutex, and for an
  // answer.
  static constexpr uint32_t kLockWaitMs = 5000;
  static constexpr uint32_t kAnswerWaitMs = 5000;

 private:
  PrinterQuery() = default;
  // Sends the 4-byte command packet and reads `size` bytes of answer, with
  // the printer locked. Empty on failure (error set).
  std::vector<uint8_t> exchange(uint16_t command, size_t size, std::string& error, uint32_t lockWaitMs);

  const spooler::MonitorTable* downstream_ = nullptr;
  spooler::MonitorHandle port_ = nullptr;
  std::unique_ptr<os::Mutex> mutex_;
  std::unique_ptr<os::Event> download_;
};

}  // namespace q7310::app
