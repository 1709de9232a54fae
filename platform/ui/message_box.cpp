/*
 * Derives a message box's buttons, Enter and Escape results, and button captions from its flag
 * bits. The default and Escape results are both read off messageBoxButtons.
 */
#include "platform/ui/message_box.h"

namespace q7310::ui {

std::vector<int> messageBoxButtons(uint32_t flags) {
  switch (flags & mb::kButtonMask) {
    case mb::kOkCancel: return {kIdOk, kIdCancel};
    case mb::kAbortRetryIgnore: return {kIdAbort, kIdRetry, kIdIgnore};
    case mb::kYesNoCancel: return {kIdYes, kIdNo, kIdCancel};
    case mb::kYesNo: return {kIdYes, kIdNo};
    case mb::kRetryCancel: return {kIdRetry, kIdCancel};
    default: return {kIdOk};
  }
}

int messageBoxDefaultResult(uint32_t flags) {
  const std::vector<int> buttons = messageBoxButtons(flags);
  size_t index = 0;
  if ((flags & mb::kDefaultMask) == mb::kDefaultButton2) index = 1;
  if ((flags & mb::kDefaultMask) == mb::kDefaultButton3) index = 2;
  // A default beyond the set falls back to the first button: kYesNo with kDefaultButton3 gives
  // kIdYes.
  return index < buttons.size() ? buttons[index] : buttons.front();
}

int messageBoxEscapeResult(uint32_t flags) {
  for (int b : messageBoxButtons(flags)) {
    if (b == kIdCancel) return kIdCancel;
  }
  // An unknown button value such as 0x6 shows OK in messageBoxButtons but gives 0 here, since only
  // kOk itself is tested.
  return (flags & mb::kButtonMask) == mb::kOk ? kIdOk : 0;
}

std::string messageBoxButtonText(int result) {
  switch (result) {
    case kIdOk: return "OK";
    case kIdCancel: return "Cancel";
    case kIdAbort: return "&Abort";
    case kIdRetry: return "&Retry";
    case kIdIgnore: return "&Ignore";
    case kIdYes: return "&Yes";
    case kIdNo: return "&No";
    default: return "";
  }
}

}  // namespace q7310::ui
