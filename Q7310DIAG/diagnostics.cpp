/*
 * Runs the diagnostics program against the printer I/O library: it creates a context, enumerates
 * the printers, and then runs one modal dialog that the arguments choose. If any start-up step
 * fails or no printer is listed, it shows a message box and returns 1 instead. The Session holds
 * the context, list and count, and the dialog uses them by reference. Clean-up frees the list
 * before destroying the context.
 */
#include "Q7310DIAG/diagnostics.h"

#include "Q7310DIAG/main_dialog.h"
#include "Q7310DIAG/settings_dialog.h"
#include "Q7310DIAG/templates.h"
#include "Q7310DIAG/texts.h"
#include "platform/ui/host.h"

namespace q7310::diag {
namespace {

// There is no owner window because no dialog exists yet at start-up.
void startUpMessage(const char* text) {
  ui::messageBox(nullptr, text, kMessageCaption, ui::mb::kOk | ui::mb::kIconInformation);
}

}  // namespace

int runDiagnostics(std::string_view arguments, PrinterLibrary* library) {
  if (library == nullptr) {
    startUpMessage(kNoLibrary);
    return 1;
  }
  // The Session has to outlive the dialog, which keeps a reference to it.
  Session session(*library);
  int code = 0;
  if (library->Tornik_Init(&session.context) != 0) {
    startUpMessage(kNoLibrary);
    code = 1;
  } else if (library->Tornik_PrinterEnum(session.context, &session.list, &session.count) != 0) {
    startUpMessage(kNoPrinterList);
    code = 1;
  } else if (session.count <= 0) {
    startUpMessage(kNoPrinter);
    code = 1;
  } else if (asksForDeviceSettings(arguments)) {
    SettingsDialog dialog(session);
    ui::runModal(dialog);
  } else {
    MainDialog dialog(session);
    ui::runModal(dialog);
  }
  // Clean-up runs on every path after the null check. The list is freed only when enumeration
  // produced entries.
  if (session.count > 0 && session.list != nullptr) library->Tornik_PrinterFree(session.context, session.list);
  // The context is still nullptr if Init failed without filling it.
  if (session.context != nullptr) library->Tornik_Destroy(session.context);
  return code;
}

// argv[0] is skipped and the rest are joined with single spaces, so {"prog", "-a", "b"} gives "-a
// b". The result is empty when argc is 1.
std::string argumentString(int argc, char** argv) {
  std::string arguments;
  for (int i = 1; i < argc; ++i) arguments += (i > 1 ? " " : "") + std::string(argv[i]);
  return arguments;
}

}  // namespace q7310::diag
