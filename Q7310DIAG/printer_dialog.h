// What the two dialogs share: the program's session with the printer I/O
// library (its context and the printer list read at start-up), the printer
// list control filled on the first tick of timer 100, the rule that a
// reading follows a choice of another printer line, and opening and locking
// the chosen printer with the two messages of a failure.
#pragma once

#include "Q7310DIAG/printer_library.h"
#include "platform/ui/dialog.h"
#include "platform/ui/types.h"

namespace q7310::diag {

struct Session {
  explicit Session(PrinterLibrary& l) : library(l) {}
  PrinterLibrary& library;
  TornikContext context = nullptr;
  TornikPrinterEntry* list = nullptr;
  int count = 0;
};

inline constexpr int kFillTimer = 100;
inline constexpr uint32_t kFillTimerMs = 250;

class PrinterDialog : public ui::Dialog {
 protected:
  PrinterDialog(ui::DialogTemplate dialogTemplate, Session& session);

  bool onInit() override;
  void onTimer(int timerId) override;
  void onCommand(int id, ui::Notify code) override;

  // What a dialog does when it opens (before the list is filled) and how it
  // reads the chosen printer.
  virtual void onOpen() {}
  virtual void readPrinter() = 0;

  // The chosen list entry, nullptr when none is chosen.
  const TornikPrinterEntry* selectedEntry() const;
  // Opens the chosen printer and locks it for a reading; nullptr after
  // showing why not.
  TornikHandle openLocked(const TornikPrinterEntry& entry);
  void showMessage(const char* text);

  Session& session_;
  PrinterLibrary& library_;
  int selected_ = -1;
};

}  // namespace q7310::diag
