// The toolkit host: shows any dialog template for real on the display
// (wxWidgets 3.2 on GTK3 on this machine). It is the only code that includes
// toolkit headers; programs reach it through this header only.
//
// Screenshot runs: with $Q7310_UI_SCREENSHOTS naming a folder, every
// top-level dialog is pictured once it has settled ("<slug of its caption>.png",
// taken with the X server's own image, and "<slug>.layout" telling where each
// control is and what it shows), then closed; message boxes and file dialogs
// are noted in "messages.log" and closed by a simulated Escape; a watchdog
// ends a run that takes longer than $Q7310_UI_WATCHDOG seconds (default 60).
#pragma once

#include <memory>
#include <string>

#include "platform/ui/host.h"

#define Q7310_UI_TOOLKIT_API __attribute__((visibility("default")))

namespace q7310::ui {

// Starts the toolkit once per process and returns its host; nullptr, with a
// sentence in *error, when there is no display to show windows on.
Q7310_UI_TOOLKIT_API std::unique_ptr<Host> createToolkitHost(std::string* error = nullptr);

}  // namespace q7310::ui
