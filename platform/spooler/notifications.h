// Printer change notifications: a program watches the print server (or one
// printer) and is woken when printers, jobs or ports change, with the kinds of
// change that happened since it last looked.
//
// Changes reach every watcher of the root, in any process: the spooler's own
// operations (adding, changing and deleting printers, adding jobs) raise them,
// and port monitors report their port changes with notifyPortChange. Changes
// that happen while nobody watches are not kept. None of these calls throws.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/os/kernel_objects.h"
#include "platform/spooler/api.h"
#include "platform/spooler/printers.h"

namespace q7310::spooler {

// The change flags; a watcher names the ones it wants in its filter.
inline constexpr uint32_t kPrinterChangeAddPrinter = 0x00000001;
inline constexpr uint32_t kPrinterChangeSetPrinter = 0x00000002;
inline constexpr uint32_t kPrinterChangeDeletePrinter = 0x00000004;
inline constexpr uint32_t kPrinterChangePrinter = 0x000000FF;
inline constexpr uint32_t kPrinterChangeAddJob = 0x00000100;
inline constexpr uint32_t kPrinterChangeJob = 0x0000FF00;
inline constexpr uint32_t kPrinterChangeAddPort = 0x00100000;
inline constexpr uint32_t kPrinterChangeConfigurePort = 0x00200000;
inline constexpr uint32_t kPrinterChangeDeletePort = 0x00400000;
inline constexpr uint32_t kPrinterChangePort = 0x00700000;

class Q7310_SPOOLER_API ChangeNotification {
 public:
  // Watches the server (a handle opened by localServerName()) for changes of
  // every printer and of the ports, or a printer handle for that printer's
  // changes. nullptr with kErrorInvalidHandle for a handle that is not open,
  // kErrorInvalidParameter for a filter of 0, or the error of the objects
  // the watch is made of.
  static std::unique_ptr<ChangeNotification> create(PrinterHandle serverOrPrinter, uint32_t filter);
  ~ChangeNotification();
  ChangeNotification(const ChangeNotification&) = delete;
  ChangeNotification& operator=(const ChangeNotification&) = delete;

  // Blocks up to timeoutMs until a change is waiting or wake() was called.
  os::WaitResult wait(uint32_t timeoutMs);
  // The flags of the changes since the last call (0 when wait() ended by
  // wake()), filtered; the watch is armed again. Never blocks.
  uint32_t takeChanges();
  // Ends a wait() of another thread without a change (to stop that thread).
  void wake();

 private:
  ChangeNotification(std::unique_ptr<os::Event> event, std::unique_ptr<os::Section> section);
  std::unique_ptr<os::Event> event_;
  std::unique_ptr<os::Section> section_;
};

// A port monitor reports ports it added (kPrinterChangeAddPort), configured
// or deleted; a monitor that refreshed its whole port list raises all three
// (kPrinterChangePort). Reaches the server's watchers. Blocks only on the
// object namespace's folder.
Q7310_SPOOLER_API void notifyPortChange(uint32_t portChangeFlags);

}  // namespace q7310::spooler
