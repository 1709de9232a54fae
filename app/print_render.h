// Drawing a job's pages through the printer's device context, as a printing
// application does: each picture loaded, placed on its page (filled or
// fitted) and drawn, in the plan's order and with each draw's copies, the
// settings changed between pages with ResetDC; the spooled job queued.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/print_options.h"
#include "app/print_plan.h"
#include "app/print_summary.h"

namespace q7310::app {

struct Rendered {
  uint32_t job = 0;  // the queued job; 0 when the document did not end
  std::string error;
  bool interrupted = false;
};

// Renders the document on the printer `printerName`. interrupted (may be
// null) is looked at before each page: a document stopped so is abandoned.
Rendered renderDocument(const std::string& printerName, const PrintOptions& options, int ribbonType,
                        const std::vector<PagePicture>& pages, const PrintPlan& plan,
                        const std::function<void(const std::string&)>& info, const std::atomic<bool>* interrupted);

}  // namespace q7310::app
