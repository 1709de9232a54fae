/*
 * Renders the plan's draws in order onto one printer document. For each draw it loads the picture
 * and builds validated settings from the draw's copies and the page's orientation. The device
 * context is created and the document started on the first draw; ResetDC runs only when the
 * settings bytes change. The picture is then placed and drawn as one page. Any failure or
 * interruption stops the loop and aborts a started document; otherwise the job id is returned
 * after EndDoc succeeds.
 */
#include "app/print_render.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/text_format.h"
#include "app/page_layout.h"
#include "app/picture.h"
#include "platform/gdi/printer_dc.h"
#include "platform/os/errors.h"

namespace q7310::app {

Rendered renderDocument(const std::string& printerName, const PrintOptions& o, int ribbonType,
                        const std::vector<PagePicture>& pages, const PrintPlan& plan,
                        const std::function<void(const std::string&)>& info, const std::atomic<bool>* interrupted) {
  Rendered r;
  std::unique_ptr<gdi::PrinterDc> dc;
  std::optional<settings::PrintSettings> current;
  PrintOptions drawn = o;
  drawn.ribbonType = ribbonType;
  // With no title given, pages must not be empty, since the first page's file name is used.
  const std::string title = !o.title.empty() ? o.title : std::filesystem::path(pages.front().file).filename().string();
  for (size_t i = 0; i < plan.draws.size(); ++i) {
    if (interrupted != nullptr && interrupted->load()) {
      r.interrupted = true;
      break;
    }
    const PageDraw& d = plan.draws[i];
    const PagePicture& page = pages[d.page];
    Image image;
    if (!loadPicture(page.file, image, r.error)) break;
    // Copies and ribbon type are set on a copy of the options, so the caller's options stay
    // unchanged.
    drawn.copies = static_cast<int>(d.copies);
    auto wanted = validatedSettings(settingsFor(drawn, page.landscape), r.error);
    if (!wanted) break;
    if (!dc) {
      dc = gdi::PrinterDc::create(printerName, settings::bytesOf(*wanted));
      if (!dc) {
        r.error = format("the printer driver could not be started (error %u)", os::lastError());
        break;
      }
      if (!dc->startDoc(title)) {
        r.error = "the spooler refused the document";
        break;
      }
    } else if (std::memcmp(&*current, &*wanted, sizeof *wanted) != 0 && !dc->resetDc(settings::bytesOf(*wanted))) {
      r.error = "the printer driver refused the settings of page " + std::to_string(d.page + 1);
      break;
    }
    current = wanted;
    gdi::SizeL size = dc->pageSize();
    Placement place = placePicture(image.width, image.height, size.cx, size.cy, o.fit);
    gdi::Picture picture{image.bgr.data(), image.width, image.height, image.stride()};
    // A plain application's stretch; the driver puts its own resampling in
    // unless the user asked for the application's.
    if (!dc->startPage() || !dc->drawPicture(picture, place.dst, place.src, gdi::kColorOnColor) || !dc->endPage()) {
      r.error = "page " + std::to_string(d.page + 1) + " (" + page.file + ") could not be rendered";
      break;
    }
    const std::string copies = d.copies == 1 ? "" : format(", %u copies", d.copies);
    info(format("page %zu of %zu: %s (%d x %d) on %s %s, %s%s: rendered", d.page + 1, pages.size(),
                        page.file.c_str(), image.width, image.height, formLabel(o.formRow).c_str(),
                        page.landscape ? "landscape" : "portrait", o.fit ? "fitted" : "filled", copies.c_str()));
  }
  // No context means nothing was started: r carries any error, and the job stays 0.
  if (!dc) return r;
  if (!r.error.empty() || r.interrupted) {
    dc->abortDoc();
    return r;
  }
  // Read before EndDoc and returned only if EndDoc succeeds.
  uint32_t job = dc->jobId();
  if (!dc->endDoc()) {
    r.error = "the spooler could not queue the document";
    return r;
  }
  r.job = job;
  return r;
}

}  // namespace q7310::app
