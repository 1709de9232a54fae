// The diagnostics program's texts and how it writes what the printer
// answers: printer list lines, value box formats, ribbon texts, size lines
// and the two settings lists.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Q7310DIAG/printer_library.h"

namespace q7310::diag {

inline constexpr const char* kMainTitle = "Veltrano DPX-Q7310 Diagnostics";
inline constexpr const char* kSettingsTitle = "Veltrano DPX-Q7310 Device Settings";
// Every message box of the program carries the program's name.
inline constexpr const char* kMessageCaption = kMainTitle;

inline constexpr const char* kNoLibrary = "Unable to load printer communication library.  Program will now exit.";
inline constexpr const char* kNoPrinterList = "Error while generating printer list.  Program will now exit.";
inline constexpr const char* kNoPrinter =
    "A compatible printer was not found. Make sure printer is turned on and connected to local computer. "
    "Program will now exit.";
inline constexpr const char* kCannotOpen = "Could not open printer for communication.";
inline constexpr const char* kInUse = "Printer is currently in use.";

// The argument that opens the device settings dialog (whole, any case).
inline constexpr const char* kDeviceSettingsArgument = "-DeviceSettings";
bool asksForDeviceSettings(std::string_view arguments);

// "Veltrano DPX-Q7310 on Q7310_001", or "Veltrano DPX-Q7310 (#2)" for an
// entry without a port; position counts from 1.
std::string printerLine(const TornikPrinterEntry& entry, int position);

// Value boxes: the serial from offset 10 of its record without its leading
// blanks and underscores, firmware "%d.%02X" from bytes 44 and 45, counters
// as numbers; each after two blanks.
std::string serialText(std::span<const uint8_t> serialRecord);
std::string firmwareText(std::span<const uint8_t> firmwareRecord);
std::string counterText(uint32_t counter);
// The six counters of a status record, in the order of the dialog's boxes.
std::array<uint32_t, 6> statusCounters(std::span<const uint8_t> statusRecord);
std::string ribbonText(uint8_t ribbonType);

// The line of the print size list for a media entry.
std::string sizeLine(uint8_t sizeCode, uint8_t printMethod);
// One line per media entry of a media record; at most the 10 entries the
// record holds, whatever count it announces.
std::vector<std::string> sizeLines(std::span<const uint8_t> mediaRecord);

// The settings the device settings dialog edits: printer parameters whose
// values are the indexes of these lists.
inline constexpr int kPaperLoadingParameter = 63;
inline constexpr int kSleepParameter = 84;
inline constexpr std::array<const char*, 2> kPaperLoadingTexts = {"Do not cut the paper while loading",
                                                                  "Cut the paper while loading"};
inline constexpr std::array<const char*, 6> kSleepTexts = {"5 minutes (printer default)", "15 minutes", "30 minutes",
                                                           "1 hour", "2 hours", "4 hours"};
// The sleep time exists from this major version of the main application firmware on.
inline constexpr int kSleepFirmwareMajor = 5;

}  // namespace q7310::diag
