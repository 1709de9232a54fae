// q7310 printers | query | control: the printer I/O library (Q7310IO) as a
// service technician uses it, from the command line.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Q7310IO/tornik.h"
#include "app/text_format.h"
#include "app/commands.h"
#include "common/cli/options.h"
#include "common/le.h"
#include "common/protocol/printer_protocol.h"
#include "platform/os/paths.h"
#include "platform/usb/usb.h"

namespace q7310::app {

namespace {

using namespace protocol;

// 11 passes on the library's own locked result, so scripts can tell a busy printer from a failure.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitLocked = 11;  // the library's own code for a printer held by someone else

std::string jsonText(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (static_cast<unsigned char>(ch) < 0x20) {
      out += format("\\u%04x", ch);
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// The library's context and enumeration list, released on every way out.
struct Library {
  void* context = nullptr;
  TornikPrinterEntry* list = nullptr;
  int count = 0;
  // The context is created and the printers enumerated once; find and every command work on that
  // one list.
  Library() {
    Tornik_Init(&context);
    Tornik_PrinterEnum(context, &list, &count);
  }
  // The list is freed through the context, so before the context is destroyed.
  ~Library() {
    Tornik_PrinterFree(context, list);
    Tornik_Destroy(context);
  }
  // The printer named by its port ("Q7310_001" or "1") or its serial (device key).
  const TornikPrinterEntry* find(const std::string& name) const {
    std::string port = name;
    // One to three digits name a port number: "1" becomes "Q7310_001", "42" becomes "Q7310_042";
    // "1234" is kept as typed.
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos && name.size() <= 3) {
      port = format("Q7310_%03d", std::stoi(name));
    }
    for (int i = 0; i < count; ++i) {
      // The port is compared with the expanded name, the serial with the name as typed, both
      // ignoring case; the first match in list order wins.
      if (os::equalsIgnoreCase(list[i].portName, port) || os::equalsIgnoreCase(list[i].deviceKey, name)) {
        return &list[i];
      }
    }
    return nullptr;
  }
};

const char* kindOf(const char* devicePath) {
  auto device = usb::deviceOf(devicePath);
  // "gone" when no USB device answers to the path.
  if (!device) return "gone";
  return device->kind == usb::DeviceKind::Real ? "real" : "emulated";
}

int usageError(const char* command, const std::string& message) {
  std::fprintf(stderr, "q7310 %s: %s (q7310 %s --help lists the options)\n", command, message.c_str(), command);
  return kExitUsage;
}

// An open printer, closed on every way out.
struct OpenPrinter {
  TornikPrinter* handle = nullptr;
  OpenPrinter(void* context, const TornikPrinterEntry& entry) {
    // A failed open leaves handle null, which openNamed checks.
    if (Tornik_PrinterOpen(context, &handle, entry.devicePath) != 0) handle = nullptr;
  }
  ~OpenPrinter() { Tornik_PrinterClose(handle); }
};

// Finds and opens the printer an argument names; prints why not.
std::optional<int> openNamed(const char* command, const Library& library, const std::string& name,
                             std::unique_ptr<OpenPrinter>& printer) {
  // Gives the exit code to stop with, or nullopt with the opened printer in printer.
  const TornikPrinterEntry* entry = library.find(name);
  if (entry == nullptr) {
    std::fprintf(stderr, "q7310 %s: no printer %s (q7310 printers lists them)\n", command, name.c_str());
    return kExitFailed;
  }
  printer = std::make_unique<OpenPrinter>(library.context, *entry);
  if (printer->handle == nullptr) {
    std::fprintf(stderr, "q7310 %s: the printer %s could not be opened\n", command, name.c_str());
    return kExitFailed;
  }
  return std::nullopt;
}

// ---- query ----

struct Field {
  std::string name;
  std::string value;  // as JSON (a number, a text in quotes, an array)
  std::string text;   // as a person reads it
};

struct Record {
  std::string name;
  int result = 0;
  std::vector<Field> fields;
};

// A number's JSON value and its readable text are the same decimal.
Field number(const std::string& name, int64_t value) { return {name, std::to_string(value), std::to_string(value)}; }
Field text(const std::string& name, const std::string& value) { return {name, jsonText(value), value}; }

Record queryStatus(TornikPrinter* h) {
  Record r{"status", 0, {}};
  uint8_t status[TORNIK_STATUS_SIZE];
  r.result = Tornik_GetPrinterStatus(h, status);
  if (r.result != 0) return r;
  int group = 0;
  std::string state = Tornik_StatusDesc(status, &group);
  uint32_t code = 0;
  Tornik_PrinterStatus(h, &code);
  auto s = *decodeStatus(status);
  static const char* const kGroups[] = {"idle", "busy", "error"};
  // An empty description falls back to prnStatus in hex, with two digits.
  r.fields = {text("state", state.empty() ? format("0x%02X", s.response.prnStatus) : state),
              text("group", kGroups[group < 0 || group > 2 ? 0 : group]),
              text("code", format("%08X", code)),
              number("prnStatus", s.response.prnStatus),
              number("cmdResult", s.response.cmdResult),
              number("cmdError", s.response.cmdError),
              number("bank1", s.banks[0].status),
              number("bank2", s.banks[1].status)};
  return r;
}

Record queryCounters(TornikPrinter* h) {
  Record r{"counters", 0, {}};
  uint8_t status[TORNIK_STATUS_SIZE];
  r.result = Tornik_GetPrinterStatus(h, status);
  if (r.result != 0) return r;
  auto s = *decodeStatus(status);
  r.fields = {number("lifetime", s.lifetimeCount),     number("sinceMaintenance", s.maintenanceCount),
              number("sincePaper", s.paperCount),      number("cutter", s.cutterCount),
              number("head", s.headCount),             number("ribbonRemaining", s.ribbonRemaining)};
  return r;
}

Record queryMedia(TornikPrinter* h) {
  Record r{"media", 0, {}};
  uint8_t media[TORNIK_MEDIA_SIZE];
  r.result = Tornik_GetMediaInformation(h, media);
  if (r.result != 0) return r;
  auto m = *decodeMediaInfo(media);
  r.fields.push_back(text("ribbon", std::string(ribbonTypeName(m))));
  // json starts as "[", so a size above 1 means an element is already in and a comma is needed.
  std::string json = "[", people;
  for (const MediaEntry& e : m.entries) {
    std::string size(mediaSizeName(e.sizeCode));
    // A size code with no name shows as "media" and its number, and an unnamed method is left out
    // with its space, as in "media 7 1844x1240".
    if (size.empty()) size = format("media %d", e.sizeCode);
    std::string method(printMethodName(e.printMethod));
    std::string line = format("%s %dx%d%s%s", size.c_str(), e.width, e.height, method.empty() ? "" : " ", method.c_str());
    json += (json.size() > 1 ? "," : "") + jsonText(line);
    people += (people.empty() ? "" : "; ") + line;
  }
  r.fields.push_back({"sizes", json + "]", people});
  return r;
}

Record queryFirmware(TornikPrinter* h) {
  Record r{"firmware", 0, {}};
  static const char* const kParts[] = {"mainBoot", "mainApp", "parameterTable"};
  // Parts 1 to 3 map onto kParts[0] to kParts[2]; the first failing part ends the record with its
  // result, and the parts read before it keep their fields.
  for (int part = 1; part <= 3; ++part) {
    uint8_t fw[TORNIK_FIRMWARE_SIZE];
    int result = Tornik_GetFirmware(h, part, fw);
    if (result != 0) {
      r.result = result;
      return r;
    }
    r.fields.push_back(text(kParts[part - 1], firmwareVersionText(fw[kOffFirmwareMajor], fw[kOffFirmwareMinor])));
  }
  return r;
}

Record querySerial(TornikPrinter* h) {
  Record r{"serial", 0, {}};
  char serial[TORNIK_SERIAL_SIZE];
  r.result = Tornik_GetSerialNumber(h, serial);
  if (r.result == 0) r.fields.push_back(text("serial", std::string(displaySerial(serial + kOffSerial))));
  return r;
}

Record queryParams(TornikPrinter* h) {
  Record r{"params", 0, {}};
  // Each parameter is read in turn; a failed transfer ends the record with that result.
  for (int param : {63, 84}) {
    uint8_t p[TORNIK_PARAMETER_SIZE];
    int result = Tornik_GetParameter(h, param, p);
    if (result != 0) {
      r.result = result;
      return r;
    }
    auto rec = *decodeParameter(p);
    // A parameter this printer does not have is refused, not an error.
    if (rec.response.cmdResult == kCmdResultAccepted) {
      r.fields.push_back(number(std::to_string(param), rec.value));
    } else {
      // A refused parameter is JSON null, so scripts can tell it from a value.
      r.fields.push_back({std::to_string(param), "null", "not supported"});
    }
  }
  return r;
}

Field blockSummary(const std::string& name, const uint8_t* buffer) {
  // The answer's header at the buffer's start holds the block's full length; the data follows it
  // at kTransferAnswerLibrary.
  uint16_t length = le::u16(std::span<const uint8_t>(buffer, kTransferAnswerLibrary), kOffTransferTotal);
  uint32_t sum = 0;
  // The checksum covers only the bytes that fit in the buffer, while the count reported is the
  // header's full length.
  size_t stored = std::min<size_t>(length, TORNIK_BLOCK_BUFFER_SIZE - kTransferAnswerLibrary);
  // sum = sum * 31 + byte, wrapping at 2^32: the bytes 1 and 2 give 1 * 31 + 2 = 33.
  for (size_t i = 0; i < stored; ++i) sum = sum * 31 + buffer[kTransferAnswerLibrary + i];
  return {name, format("{\"bytes\":%u,\"checksum\":\"%08X\"}", length, sum), format("%u bytes (checksum %08X)", length, sum)};
}

Record queryToneCurves(TornikPrinter* h) {
  Record r{"tone-curve", 0, {}};
  std::vector<uint8_t> buffer(TORNIK_BLOCK_BUFFER_SIZE);
  for (int curve = 1; curve <= 3; ++curve) {
    int result = Tornik_GetToneCurve(h, curve, buffer.data());
    if (result != 0) {
      r.result = result;
      return r;
    }
    r.fields.push_back(blockSummary(format("curve%d", curve), buffer.data()));
  }
  return r;
}

Record queryCorrection(TornikPrinter* h) {
  Record r{"correction", 0, {}};
  std::vector<uint8_t> buffer(TORNIK_BLOCK_BUFFER_SIZE);
  r.result = Tornik_GetImageCorrection(h, buffer.data());
  if (r.result == 0) r.fields.push_back(blockSummary("data", buffer.data()));
  return r;
}

const char* resultText(int result) {
  switch (result) {
    case TORNIK_OK: return "done";
    case TORNIK_NOT_READY: return "the printer is not ready";
    case TORNIK_COMMAND_FAILED: return "the printer refused the command";
    case TORNIK_WRITE_FAILURE: return "the command could not be sent";
    case TORNIK_READ_FAILURE: return "the printer did not answer";
    case TORNIK_LOCKED: return "locked: the printer is in use by the print path or another tool";
    default: return "failed";
  }
}

// 0 stays 0, a locked printer gives 11, any other result gives 1.
int exitFor(int result) { return result == 0 ? 0 : result == TORNIK_LOCKED ? kExitLocked : kExitFailed; }

}  // namespace

int runPrinters(const std::vector<std::string>& args) {
  bool json = false;
  cli::Parser parser("q7310 printers", "[--json]",
                     "Lists the attached DPX-Q7310 printers (emulated and real) with the spooler port that reports "
                     "each, and for an unattached one the port it should get.");
  parser.flag("json", 0, "one JSON array, for scripts", [&] { json = true; })
      .maxOperands(0)
      .note("Exit codes: 0 listed, 1 none found, 2 bad options.");
  std::vector<std::string> operands;
  if (auto code = parser.parseOrExit(args, operands)) return *code;
  Library library;
  TornikPrinterEntry* unattached = nullptr;
  int unattachedCount = 0;
  // The unattached list says which port each unattached device would get, looked up below by
  // device key.
  Tornik_PrinterEnumUnattached(library.context, &unattached, &unattachedCount);
  auto suggested = [&](const char* key) -> std::string {
    for (int i = 0; i < unattachedCount; ++i) {
      if (std::strcmp(unattached[i].deviceKey, key) == 0) return unattached[i].portName;
    }
    return {};
  };
  if (json) std::printf("[");
  for (int i = 0; i < library.count; ++i) {
    const TornikPrinterEntry& e = library.list[i];
    // An empty port name marks a printer no port reports yet.
    bool attached = e.portName[0] != 0;
    std::string port = attached ? e.portName : suggested(e.deviceKey);
    if (json) {
      std::printf("%s{\"port\":%s,\"attached\":%s,\"serial\":%s,\"kind\":\"%s\",\"path\":%s}", i > 0 ? "," : "",
                  jsonText(port).c_str(), attached ? "true" : "false", jsonText(e.deviceKey).c_str(),
                  kindOf(e.devicePath), jsonText(e.devicePath).c_str());
    } else {
      std::printf("%-10s %-12s %-9s %-24s %s\n", attached ? e.portName : "-", e.deviceKey, kindOf(e.devicePath),
                  attached ? "attached" : ("unattached" + (port.empty() ? "" : " (" + port + ")")).c_str(),
                  e.devicePath);
    }
  }
  if (json) std::printf("]\n");
  if (!json && library.count == 0) std::puts("no DPX-Q7310 printer found");
  Tornik_PrinterFree(library.context, unattached);
  // Exit 0 once any printer is listed, even when none is attached.
  return library.count > 0 ? 0 : kExitFailed;
}

int runQuery(const std::vector<std::string>& args) {
  bool json = false;
  uint32_t waitMs = 5000;
  cli::Parser parser("q7310 query", "[options] PORT|SERIAL [RECORD...]",
                     "Reads records from a printer through the printer I/O library, holding the printer lock "
                     "(shared with the print path) for the whole reading. RECORD: status media firmware serial "
                     "params counters tone-curve correction (default: all but the block transfers tone-curve and "
                     "correction). PORT is Q7310_001 or 1; SERIAL the printer's device key.");
  parser.flag("json", 0, "one JSON object, for scripts", [&] { json = true; })
      .value("wait", 'w', "MS", "how long to wait for the printer lock (default 5000)",
             cli::integerInto(waitMs, 0, 600000, "a wait in milliseconds"))
      .note("Exit codes: 0 read, 1 failed, 2 bad options, 11 locked.");
  std::vector<std::string> records;
  if (auto code = parser.parseOrExit(args, records)) return *code;
  // The first operand names the printer and the rest name records.
  std::string name = records.empty() ? std::string() : records.front();
  if (!records.empty()) records.erase(records.begin());
  if (name.empty()) return usageError("query", "which printer? (a port such as Q7310_001, or a serial)");
  using Reader = Record (*)(TornikPrinter*);
  const std::vector<std::pair<std::string, Reader>> readers = {
      {"status", queryStatus},   {"media", queryMedia},   {"firmware", queryFirmware},
      {"serial", querySerial},   {"params", queryParams}, {"counters", queryCounters},
      {"tone-curve", queryToneCurves}, {"correction", queryCorrection}};
  // The default leaves out the block transfers tone-curve and correction.
  if (records.empty()) records = {"status", "media", "firmware", "serial", "params", "counters"};
  std::vector<Reader> chosen;
  for (const std::string& r : records) {
    auto it = std::find_if(readers.begin(), readers.end(), [&](const auto& p) { return p.first == r; });
    // Names are checked before the library is opened; a name given twice is read twice.
    if (it == readers.end()) return usageError("query", "unknown record " + r);
    chosen.push_back(it->second);
  }

  Library library;
  std::unique_ptr<OpenPrinter> printer;
  if (auto failed = openNamed("query", library, name, printer)) return *failed;
  // One lock for the whole reading, so the records belong together; the
  // print path's downloads are waited for.
  if (Tornik_PrinterLock(printer->handle, waitMs) != 0) {
    if (json) {
      std::printf("{\"printer\":%s,\"result\":11,\"error\":\"locked\"}\n", jsonText(name).c_str());
    } else {
      std::fprintf(stderr, "q7310 query: %s\n", resultText(TORNIK_LOCKED));
    }
    return kExitLocked;
  }
  std::vector<Record> results;
  for (Reader read : chosen) results.push_back(read(printer->handle));
  // The lock is held only while reading; output comes after it is released.
  Tornik_PrinterUnlock(printer->handle);

  int worst = 0;
  if (json) std::printf("{\"printer\":%s", jsonText(name).c_str());
  for (const Record& r : results) {
    // worst keeps the first failing result, not the largest, and the exit code follows it.
    if (r.result != 0 && worst == 0) worst = r.result;
    if (json) {
      std::printf(",%s:{\"result\":%d", jsonText(r.name).c_str(), r.result);
      // Field values are already JSON and are printed without quoting.
      for (const Field& f : r.fields) std::printf(",%s:%s", jsonText(f.name).c_str(), f.value.c_str());
      std::printf("}");
    } else {
      if (r.result != 0) {
        // A failed record shows its result text and code instead of fields.
        std::printf("%-10s %s (%d)\n", r.name.c_str(), resultText(r.result), r.result);
        continue;
      }
      for (size_t i = 0; i < r.fields.size(); ++i) {
        std::printf("%-10s %-18s %s\n", i == 0 ? r.name.c_str() : "", r.fields[i].name.c_str(),
                    r.fields[i].text.c_str());
      }
    }
  }
  if (json) std::printf("}\n");
  return exitFor(worst);
}

int runControl(const std::vector<std::string>& arguments) {
  cli::Parser parser("q7310 control", "PORT|SERIAL cancel [ID] | reset | led | set-param N V",
                     "Sends one control command to a printer through the printer I/O library. Cancel and reset go "
                     "ahead only on a ready printer; cancel without an ID cancels the prints the printer holds.");
  parser.maxOperands(4)
      .note("A negative value for set-param follows \"--\" (q7310 control 1 -- set-param 63 -1).")
      .note("Exit codes: 0 done, 1 failed or not ready, 2 bad options, 11 locked.");
  std::vector<std::string> args;
  if (auto code = parser.parseOrExit(arguments, args)) return *code;
  if (args.empty()) return usageError("control", "which printer? (a port such as Q7310_001, or a serial)");
  if (args.size() < 2) return usageError("control", "which command? (cancel [ID], reset, led, set-param N V)");
  const std::string& verb = args[1];
  auto numberArg = [&](size_t i, long low, long high) -> std::optional<long> {
    if (i >= args.size()) return std::nullopt;
    char* end = nullptr;
    long v = std::strtol(args[i].c_str(), &end, 10);
    if (end == args[i].c_str() || *end != 0 || v < low || v > high) return std::nullopt;
    return v;
  };
  std::optional<long> a, b;
  if (verb == "cancel") {
    // Cancel takes at most one ID, 0 to 255; a text that is not all digits fails strtol's end
    // check.
    if (args.size() > 3 || (args.size() == 3 && !(a = numberArg(2, 0, 255)))) {
      return usageError("control", "cancel wants a print ID 0 to 255, or none for the prints in the printer");
    }
  } else if (verb == "set-param") {
    // set-param needs exactly a parameter number and a value in the 32-bit signed range.
    if (!(a = numberArg(2, 0, 255)) || !(b = numberArg(3, INT32_MIN, INT32_MAX)) || args.size() != 4) {
      return usageError("control", "set-param wants a parameter number (0 to 255) and a value");
    }
  } else if ((verb != "reset" && verb != "led") || args.size() != 2) {
    return usageError("control", "unknown command " + verb);
  }

  Library library;
  std::unique_ptr<OpenPrinter> printer;
  if (auto failed = openNamed("control", library, args[0], printer)) return *failed;
  TornikPrinter* h = printer->handle;
  int result = 0;
  if (verb == "cancel" && a) {
    result = Tornik_CancelPrint(h, static_cast<int>(*a));
  } else if (verb == "cancel") {
    // Without an ID: the prints the printer's banks hold.
    uint8_t status[TORNIK_STATUS_SIZE];
    result = Tornik_GetPrinterStatus(h, status);
    int cancelled = 0;
    if (result == 0) {
      const PrinterStatusRecord record = *decodeStatus(status);
      for (const Bank& bank : record.banks) {
        // A bank with status 0 is empty; every other bank's print is cancelled, and result keeps
        // the first failure while later banks are still tried.
        if (bank.status == 0) continue;
        std::printf("cancelling print %d\n", bank.printId);
        ++cancelled;
        if (int r = Tornik_CancelPrint(h, bank.printId); r != 0 && result == 0) result = r;
      }
      // Nothing in the banks gives exit 1 with its own message rather than the result line.
      if (cancelled == 0) {
        std::printf("%s cancel: no print in the printer\n", args[0].c_str());
        return kExitFailed;
      }
    }
  } else if (verb == "reset") {
    result = Tornik_ResetPrinter(h);
  } else if (verb == "led") {
    result = Tornik_PrinterFlashLED(h);
  } else {
    // Reached only for set-param, whose parse above set both a and b.
    result = Tornik_SetParameter(h, static_cast<int>(*a), static_cast<int32_t>(*b));
  }
  std::printf("%s %s: %s\n", args[0].c_str(), verb.c_str(), resultText(result));
  return exitFor(result);
}

}  // namespace q7310::app
