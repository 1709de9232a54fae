// The two dialogs' templates and their control identifiers.
#pragma once

#include "platform/ui/dialog_template.h"

namespace q7310::diag {

enum ControlId : int {
  kPrinterList = 1000,
  kSerial = 1001,
  kMainBoot = 1002,
  kMainApp = 1003,
  kParameterTable = 1004,
  kLifetimeCount = 1005,
  kMaintenanceCount = 1006,
  kPaperCount = 1007,
  kCutterCount = 1008,
  kHeadCount = 1009,
  kRibbonRemaining = 1010,
  kFirmwareCaption = 1011,
  kUsageCaption = 1012,
  kMediaCaption = 1013,
  kRibbonType = 1015,
  kRefresh = 1017,
  kSizeList = 1019,
  kPaperLoading = 1020,
  kSleepTime = 1021,
  kApply = 1022,
};

// The icon of the program's windows (resource identifiers).
inline constexpr int kIconLarge = 128;
inline constexpr int kIconSmall = 129;

ui::DialogTemplate mainDialogTemplate();
ui::DialogTemplate settingsDialogTemplate();

}  // namespace q7310::diag
