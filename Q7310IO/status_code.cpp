/*
 * Maps a decoded status answer to a 32-bit code whose top four bits give the class. An accepted
 * command is classed by prnStatus: 0x00 is ready, 0x11 is an error detailed by errMajor and
 * errMinor, and 0x30 to 0x3F and 0x60 to 0x6F are busy, with anything else giving 0. Any other
 * cmdResult is classed by cmdError instead, where 0 still counts as ready.
 */
#include "Q7310IO/status_code.h"

namespace q7310::io {

uint32_t tornikStatusCode(const protocol::CommandResponse& r) {
  if (r.cmdResult == protocol::kCmdResultAccepted) {
    uint8_t s = r.prnStatus;
    if (s == 0x00) return 0x10000000;
    if (s == 0x11) {
      switch (r.errMajor) {
        case 1: return 0x20100000;
        case 2: return 0x20200000;
        case 3: return 0x20400000;
        case 4: return 0x20500000;
        case 5: return 0x20600000;
        case 6:
          switch (r.errMinor) {
            case 1: return 0x20400000;
            case 2: case 4: return 0x20A00000;
            case 3: return 0x20900000;
            case 5: return 0x20B00000;
            case 6: case 8: return 0x20700000;
            case 9: return 0x20C00000;
            default: return 0x20000000;
          }
        default: return 0x20000000;
      }
    }
    // Indexed by s - 0x31, so 0x33 picks the third entry, 0x30060000, which is the code the status
    // test expects for LOADING PAPER.
    static constexpr uint32_t kBusy[] = {0x30010000, 0x30020000, 0x30060000, 0x30030000,
                                         0x30040000, 0x30070000, 0x30080000};
    if (s >= 0x31 && s <= 0x37) return kBusy[s - 0x31];
    if (s >= 0x30 && s <= 0x3F) return 0x30000000;
    // Tested before the 0x60 to 0x6F range so that 0x6D gets its own detail instead of 0x30090000.
    if (s == 0x6D) return 0x300A0000;
    if (s >= 0x60 && s <= 0x6F) return 0x30090000;
    return 0;
  }
  uint8_t e = r.cmdError;
  switch (e) {
    case 0: return 0x10000000;
    case 1: return 0x20D00000;
    case 2: return 0x20E00000;
    case 3: return 0x20F00000;
    case 4: return 0x21000000;
    case 5: return 0x2A000000;
    case 0x21: return 0x22000000;
    default: break;
  }
  // Each step of e adds one to the top byte: 0x37 gives 0x23000000 + 6 × 0x01000000 = 0x29000000,
  // as the status test expects.
  if (e >= 0x31 && e <= 0x37) return 0x23000000 + (uint32_t{e} - 0x31) * 0x01000000;
  if (e >= 0x60 && e <= 0x6F) return 0x2B000000;
  return 0x20000000;
}

}  // namespace q7310::io
