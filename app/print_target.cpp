/*
 * Checks a job against the printer before it prints: the --size choices each ribbon type allows,
 * whether the printer's media entries list the chosen form (and the paired 4 x 6 print when pages
 * are combined), the driver's ribbon type for the ribbon code the printer reports, and the media
 * and status questions that fill a Target.
 */
#include "app/print_target.h"

#include <algorithm>

#include "app/printer_query.h"
#include "common/settings/form_table.h"
#include "outside/usbmon/usbmon.h"

namespace q7310::app {

std::string sizesFor(int ribbonType) {
  return ribbonType == 1 ? "--size 4x6, 6x8, 2x6 or 4x6-split" : "--size 4x6, 2x6 or 4x6-split";
}

bool mediaOffers(const protocol::MediaInfoRecord& media, int formRow, bool combined) {
  const auto& row = settings::formTable(settings::SettingsModule::GraphicsDriver)[static_cast<size_t>(formRow)];
  auto offers = [&](uint32_t width, uint32_t height, uint32_t method) {
    return std::any_of(media.entries.begin(), media.entries.end(), [&](const protocol::MediaEntry& e) {
      return e.width == width && e.height == height && e.printMethod == method;
    });
  };
  // A form counts as offered only when one entry matches its width, height and print method
  // exactly; a paired job also needs the combo entry of 1844 by 2492.
  return offers(row.printerWidth, row.printerLength, row.printMethod) &&
         (!combined || offers(1844, 2492, protocol::kMethodCombo));
}

std::optional<int> driverRibbon(uint8_t printerRibbon) {
  if (printerRibbon == protocol::kRibbon6x8) return 1;
  if (printerRibbon == protocol::kRibbon4x6) return 0;
  return std::nullopt;
}

// The target is changed only when both answers arrive; media is asked first, then status, each in
// its own locked exchange.
bool askPrinter(Target& t, std::string& error) {
  auto query = PrinterQuery::open(t.port, usbmon::monitorTable(), error);
  if (!query) return false;
  auto media = query->media(error);
  if (!media) return false;
  auto status = query->status(error);
  if (!status) return false;
  t.media = *media;
  t.status = *status;
  return true;
}

}  // namespace q7310::app
