// Message boxes: the platform's button sets, icons and results, by the
// platform's own numbers, so a dialog's code reads as its description does
// ("an information box with an OK button", "error icon, task-modal").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/api.h"
#include "platform/ui/dialog_template.h"

namespace q7310::ui {

namespace mb {
// Button sets (the low four bits).
inline constexpr uint32_t kOk = 0x0;
inline constexpr uint32_t kOkCancel = 0x1;
inline constexpr uint32_t kAbortRetryIgnore = 0x2;
inline constexpr uint32_t kYesNoCancel = 0x3;
inline constexpr uint32_t kYesNo = 0x4;
inline constexpr uint32_t kRetryCancel = 0x5;
inline constexpr uint32_t kButtonMask = 0xF;
// Icons.
inline constexpr uint32_t kIconError = 0x10;
inline constexpr uint32_t kIconQuestion = 0x20;
inline constexpr uint32_t kIconWarning = 0x30;
inline constexpr uint32_t kIconInformation = 0x40;
inline constexpr uint32_t kIconMask = 0xF0;
// Default button: the first unless one of these says otherwise.
inline constexpr uint32_t kDefaultButton2 = 0x100;
inline constexpr uint32_t kDefaultButton3 = 0x200;
inline constexpr uint32_t kDefaultMask = 0xF00;
// Modality and placement.
inline constexpr uint32_t kTaskModal = 0x2000;
inline constexpr uint32_t kTopmost = 0x40000;
}  // namespace mb

// The results of a button set's buttons, left to right ({kIdOk} for kOk).
Q7310_UI_API std::vector<int> messageBoxButtons(uint32_t flags);
// The result Enter gives: the default button's.
Q7310_UI_API int messageBoxDefaultResult(uint32_t flags);
// The result Escape or the close box gives: Cancel where the set has it, OK
// for kOk, and none (0) for sets without a way out (Yes/No, Abort/Retry/Ignore).
Q7310_UI_API int messageBoxEscapeResult(uint32_t flags);
// The button's caption ("OK", "&Yes", ...).
Q7310_UI_API std::string messageBoxButtonText(int result);

// One message box as it was asked for.
struct MessageBoxRequest {
  std::string text;
  std::string caption;
  uint32_t flags = 0;
  bool operator==(const MessageBoxRequest&) const = default;
};

}  // namespace q7310::ui
