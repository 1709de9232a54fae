// How a printer's record reads on the monitor: the status text with its
// colors, the printing phase (a label and a value box) and the counter the
// window cycles through. Built afresh from a copy of the record for every
// drawing; the window and `q7310 monitor` draw from it.
#pragma once

#include <cstdint>
#include <string>

#include "common/status_share.h"

namespace q7310::vltmon {

// Colors are 32-bit alpha-red-green-blue.
struct ColorPair {
  uint32_t text = 0;
  uint32_t fill = 0;
  bool operator==(const ColorPair&) const = default;
};

inline constexpr ColorPair kNormalColors{0xFFFFFFFF, 0xFF000000};   // also the counter value
inline constexpr ColorPair kNoticeColors{0xFFFFFF00, 0xFF000000};   // also offline
inline constexpr ColorPair kErrorColors{0xFF000000, 0xFFFF0000};
inline constexpr ColorPair kLabelColors{0xFF000000, 0xFF77B57A};    // the printing label box
inline constexpr ColorPair kCounterLabelColors{0xFF000000, 0xFF91C393};

enum class StatusTone { Normal, Notice, Error };

struct StatusLine {
  StatusTone tone = StatusTone::Normal;
  ColorPair statusColors = kNormalColors;
  ColorPair labelColors{};
  ColorPair valueColors{};
  ColorPair counterLabelColors{};
  ColorPair counterValueColors{};
  std::string statusText = "IDLE";
  std::string labelText;  // "ACTION" or "PANEL" while printing
  std::string valueText;  // "FEEDING", "YELLOW", ...
  std::string counterLabel;
  std::string counterValue;
};

// The counters the window cycles through, every 5 s.
enum CounterIndex { kLifetimeCounter = 0, kPrintedCounter = 1, kRemainCounter = 2 };

// The line of a printer whose record copy is this. A record of a printer
// that is not connected reads "OFFLINE"; one that holds no status (size 0),
// "IDLE". counterIndex chooses the counter shown (0, 1, 2).
StatusLine buildStatusLine(const share::Record& record, int counterIndex);

// Whether the number is one of the family's models.
bool isFamilyModel(uint32_t model);

}  // namespace q7310::vltmon
