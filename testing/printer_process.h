// An emulated printer running as a process of its own (q7310-printer) on a
// USB port of the current root, for tests and tools that need a printer in
// another process: started and waited for until it listens, ended with the
// object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/os/kernel_objects.h"
#include "platform/os/process.h"

namespace q7310::testing {

class PrinterProcess {
 public:
  // Starts q7310-printer --port port with the options; ok() tells whether it listens.
  PrinterProcess(int port, std::vector<std::string> options) {
    const std::string readyName = "q7310-printer-ready-" + std::to_string(port);
    auto ready = os::Event::create(readyName);
    options.insert(options.begin(), {"--port", std::to_string(port), "--ready-event", readyName});
    process_ = os::Process::start("q7310-printer", options);
    ok_ = process_ && ready && ready->wait(30000) == os::WaitResult::Signalled;
  }
  ~PrinterProcess() {
    if (process_) {
      process_->terminate();
      process_->wait(30000);
    }
  }
  PrinterProcess(const PrinterProcess&) = delete;
  PrinterProcess& operator=(const PrinterProcess&) = delete;
  bool ok() const { return ok_; }

 private:
  std::unique_ptr<os::Process> process_;
  bool ok_ = false;
};

}  // namespace q7310::testing
