// The printer a job prints on, as the front end learns it before printing:
// its port, the ribbon it holds and the prints its media offers, its counters.
#pragma once

#include <optional>
#include <string>

#include "common/protocol/printer_protocol.h"

namespace q7310::app {

struct Target {
  int portNumber = 1;
  std::string port;    // "Q7310_001"
  int ribbonType = 1;  // as the driver's settings name it: 0 the 4 x 6 ribbon, 1 the 6 x 8 one
  protocol::MediaInfoRecord media;
  protocol::PrinterStatusRecord status;
  double speed = 1.0;  // how many times faster than a real printer (a guess for time estimates)
};

// The sizes a ribbon prints, as --size names them ("--size 4x6, 2x6 or 4x6-split").
std::string sizesFor(int ribbonType);

// Whether the printer's media entries offer the form row's prints, and the
// combined 4 x 6 pair when the job pairs pages.
bool mediaOffers(const protocol::MediaInfoRecord& media, int formRow, bool combined);

// The driver's ribbon type for a ribbon the printer holds; nullopt for
// ribbons the driver does not print on.
std::optional<int> driverRibbon(uint8_t printerRibbon);

// Asks the printer on the target's port for its media and status (through
// the downstream port monitor, the printer locked). False with a sentence.
bool askPrinter(Target& target, std::string& error);

}  // namespace q7310::app
