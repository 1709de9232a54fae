/*
 * Turns the printer's raw records and codes into the texts the diagnostics dialogs show. Every
 * record reader checks the length first. A record that is too short yields a blank box (two
 * spaces), six zero counters or no size lines, so a short or failed read is never read past its
 * span.
 */
#include "Q7310DIAG/texts.h"

#include <cstdio>
#include <cstring>

#include "common/le.h"
#include "common/protocol/printer_protocol.h"
#include "platform/os/paths.h"

namespace q7310::diag {

// Leading blanks are dropped before the whole-text comparison, but trailing ones are not. An empty
// or all-blank text becomes empty and matches nothing.
bool asksForDeviceSettings(std::string_view arguments) {
  // The platform hands a program its arguments without the blanks after its name.
  const size_t start = arguments.find_first_not_of(' ');
  arguments = start == std::string_view::npos ? std::string_view() : arguments.substr(start);
  return os::equalsIgnoreCase(arguments, kDeviceSettingsArgument);
}

std::string printerLine(const TornikPrinterEntry& entry, int position) {
  // strnlen bounds the port by its field, so a field with no terminator still gives at most the
  // field's length.
  const std::string port(entry.portName, strnlen(entry.portName, sizeof entry.portName));
  if (!port.empty()) return "Veltrano DPX-Q7310 on " + port;
  return "Veltrano DPX-Q7310 (#" + std::to_string(position) + ")";
}

std::string serialText(std::span<const uint8_t> record) {
  // A record ending at or before the serial's offset has no serial and gives only the two blanks.
  if (record.size() <= protocol::kOffSerial) return "  ";
  const char* text = reinterpret_cast<const char*>(record.data()) + protocol::kOffSerial;
  // The serial runs to its first zero byte or to the record's end, whichever comes first.
  const std::string serial(text, strnlen(text, record.size() - protocol::kOffSerial));
  return "  " + std::string(protocol::displaySerial(serial));
}

std::string firmwareText(std::span<const uint8_t> record) {
  if (record.size() < protocol::kFirmwareRecordSize) return "  ";
  return "  " + protocol::firmwareVersionText(record[protocol::kOffFirmwareMajor], record[protocol::kOffFirmwareMinor]);
}

// Counters are unsigned 32-bit numbers; shown as such, a large one never turns negative.
std::string counterText(uint32_t counter) { return "  " + std::to_string(counter); }

std::array<uint32_t, 6> statusCounters(std::span<const uint8_t> record) {
  std::array<uint32_t, 6> counters{};
  // A record shorter than a full status record yields six zeros rather than partial counters.
  if (record.size() < protocol::kStatusRecordSize) return counters;
  const size_t offsets[] = {protocol::kOffLifetimeCount, protocol::kOffMaintenanceCount, protocol::kOffPaperCount,
                            protocol::kOffCutterCount,   protocol::kOffHeadCount,        protocol::kOffRibbonRemaining};
  for (size_t i = 0; i < counters.size(); ++i) counters[i] = le::u32(record, offsets[i]);
  return counters;
}

std::string ribbonText(uint8_t ribbonType) {
  switch (ribbonType) {
    case 0: return "  Ribbon not set";
    case 1: return "  Photo 4 x 6 in (102 x 152 mm)";
    case 4: return "  Photo 6 x 8 in (152 x 203 mm)";
    default: return "  Undefined ribbon";
  }
}

namespace {

// The millimetre text appended to a size line; codes without one add nothing.
std::string_view dimensions(uint8_t sizeCode) {
  switch (sizeCode) {
    case 0: return " (102 x 152 mm)";
    case 1: return " (89 x 127 mm)";
    case 3: return " (127 x 178 mm)";
    case 5: return " (152 x 229 mm)";
    case 6: return " (152 x 203 mm)";
    case 7: return " (51 x 152 mm)";
    case 8: return " (127 x 127mm)";
    case 9: return " (152mm x 152mm)";
    default: return "";
  }
}

}  // namespace

// Print methods 2, 5 and 8 fix the whole line. Any other method starts from the protocol's name
// for the size code, or " Media n" when it has none. It then adds " split" for 4 or " no trim" for
// 128, then the dimensions. Example: code 0 with method 4 gives the name of size 0, " split", "
// (102 x 152 mm)".
std::string sizeLine(uint8_t sizeCode, uint8_t printMethod) {
  switch (printMethod) {
    case 2: return " 4 x 6 in 2-up (102 x 152 mm)";
    case 5: return " 6 x 6 and 2 x 6 in";
    case 8: return " Media " + std::to_string(sizeCode) + " : " + std::to_string(printMethod);
    default: break;
  }
  std::string line(protocol::mediaSizeName(sizeCode));
  if (line.empty()) line = " Media " + std::to_string(sizeCode);
  if (printMethod == 4) line += " split";
  if (printMethod == 128) line += " no trim";
  line += dimensions(sizeCode);
  return line;
}

std::vector<std::string> sizeLines(std::span<const uint8_t> record) {
  std::vector<std::string> lines;
  auto media = protocol::decodeMediaInfo(record);  // reads no more entries than the record holds
  if (!media) return lines;
  for (const protocol::MediaEntry& e : media->entries) lines.push_back(sizeLine(e.sizeCode, e.printMethod));
  return lines;
}

}  // namespace q7310::diag
