/*
 * Serves an EmulatedPrinter to other processes over a local socket, and gives those processes a
 * client for it. PrinterServer::start listens at an endpoint and runs acceptLoop on a thread of
 * its own. Each accepted connection gets its own serve thread and printer session, so a
 * connection's commands are answered on that connection only. serve reads frames: host bytes go
 * into the session and its output comes back as transfer frames, identify frames get an identity
 * text, and control frames go through runControl. runControl parses one operator command line and
 * answers in text that starts with OK or ERROR. SocketLink passes its calls straight to a
 * usb::wire::Client.
 */
#include "outside/printer/emulator/socket_link.h"

#include <charconv>
#include <cstdio>
#include <sstream>

#include "common/le.h"
#include "common/protocol/printer_protocol.h"
#include "platform/os/clock.h"
#include "platform/os/paths.h"

namespace q7310::printer {

namespace {

// How often the server's threads look at the stop flag.
constexpr uint32_t kServerPollMs = 100;
constexpr uint16_t kVendorId = 0x1E4D;
constexpr uint16_t kProductId = 0x0B25;
constexpr uint8_t kPrinterClass = 7;

// Views the string's characters as bytes without copying, so the string must outlive the span. In
// serve, identity and reply stay alive until sendFrame has returned.
std::span<const uint8_t> textBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Succeeds only when the whole text is one number in the given base that fits T. For example "12"
// gives 12, while "12x", "" and, for an unsigned T, "-1" or a value too large all fail.
// std::from_chars takes no leading blanks and no plus sign.
template <typename T>
bool parseNumber(std::string_view text, T& value, int base = 10) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// snprintf pads the number to at least three digits and never writes past name: port 7 gives
// Q7310_007.sock, and port 1234 gives Q7310_1234.sock.
std::filesystem::path printerEndpoint(int portNumber) {
  char name[32];
  std::snprintf(name, sizeof name, "Q7310_%03d.sock", portNumber);
  return usb::wire::devicesFolder() / name;
}

// Only names of exactly nine characters match, and the prefix may be in any case. "q7310_007"
// gives 7, while "Q7310_000", "Q7310_7" and "Q7310_0a7" give nullopt.
std::optional<int> portNumberOf(std::string_view portName) {
  if (portName.size() != 9 || !os::equalsIgnoreCase(portName.substr(0, 6), "Q7310_")) return std::nullopt;
  int n = 0;
  if (!parseNumber(portName.substr(6), n) || n < 1) return std::nullopt;
  return n;
}

// Splits the command at blanks into a verb and up to three arguments. Missing arguments stay
// empty, and words past the fourth are dropped, except by serial, which rereads the raw text.
std::string runControl(EmulatedPrinter& printer, std::string_view command, std::string_view deviceKey) {
  std::istringstream in{std::string(command)};
  std::string verb, a, b, c;
  in >> verb >> a >> b >> c;
  if (verb == "status") {
    auto s = printer.status();
    auto d = protocol::describeState(s.response);
    char text[160];
    // %.*s prints exactly the description's length, because a string_view need not end in a null.
    // A line longer than the buffer is cut short and does not overflow.
    std::snprintf(text, sizeof text, "OK prnStatus=0x%02X errMajor=%d errMinor=%d text=%.*s prints=%u ribbon=%u",
                  s.response.prnStatus, s.response.errMajor, s.response.errMinor, static_cast<int>(d.text.size()),
                  d.text.data(), s.lifetimeCount, s.ribbonRemaining);
    return text;
  }
  if (verb == "prints") {
    auto prints = printer.prints();
    // The first line gives the count, then one line follows per print, for example "5 16x20
    // copies=3 printed=1 data=2560 complete".
    std::string out = "OK " + std::to_string(prints.size());
    for (const auto& p : prints) {
      out += "\n" + std::to_string(p.command.printId) + " " + std::to_string(p.command.width) + "x" +
             std::to_string(p.command.height) + " copies=" + std::to_string(p.command.copies) +
             " printed=" + std::to_string(p.copiesPrinted) + " data=" + std::to_string(p.imageReceived) +
             (p.complete ? " complete" : " incomplete") +
             (p.cancelled ? " cancelled" : "");
    }
    return out;
  }
  if (verb == "device-key") return "OK " + std::string(deviceKey);
  if (verb == "interleaved") return "OK " + std::to_string(printer.commandsDuringDownload());
  if (verb == "paper-replaced") {
    printer.paperReplaced();
    return "OK";
  }
  if (verb == "maintenance") {
    printer.maintenanceDone();
    return "OK";
  }
  if (verb == "error" || verb == "clear") {
    if (verb == "clear" && a == "all") {
      printer.clearErrors();
      return "OK";
    }
    auto error = parseError(a);
    if (!error) return "ERROR unknown condition " + a;
    verb == "error" ? printer.raiseError(*error) : printer.clearError(*error);
    return "OK";
  }
  if (verb == "ribbon") {
    uint32_t type = 0;
    if (a == "4x6") {
      type = protocol::kRibbon4x6;
    } else if (a == "6x8") {
      type = protocol::kRibbon6x8;
    } else if (!parseNumber(a, type) || type > 255) {
      return "ERROR bad ribbon " + a;
    }
    // Without a count, a type equal to kRibbon6x8 starts with 200 prints and any other type with
    // 400. "ribbon 6x8 50" sets 50 instead.
    uint32_t remaining = type == protocol::kRibbon6x8 ? 200 : 400;
    if (!b.empty() && !parseNumber(b, remaining)) return "ERROR bad count " + b;
    printer.loadRibbon(static_cast<uint8_t>(type), remaining);
    return "OK";
  }
  if (verb == "refuse") {
    uint32_t error = 0, count = 1;
    // The error is read in hex and the count in decimal, and the count defaults to 1. "refuse 1F
    // 3" refuses three commands with error 31, and "refuse 100" fails.
    if (!parseNumber(a, error, 16) || error > 255 || (!b.empty() && !parseNumber(b, count))) return "ERROR bad refuse";
    printer.refuseCommands(static_cast<uint8_t>(error), count);
    return "OK";
  }
  if (verb == "buffers-full") {
    uint32_t count = 0;
    if (!parseNumber(a, count)) return "ERROR bad count";
    printer.answerBuffersFull(count);
    return "OK";
  }
  if (verb == "speed") {
    // std::stod throws when the text does not start with a number. Catching that leaves speed at
    // 0, so unparsable, zero and negative speeds are all refused.
    double speed = 0;
    try {
      speed = std::stod(a);
    } catch (...) {
    }
    if (speed <= 0) return "ERROR bad speed";
    printer.setSpeed(speed);
    return "OK";
  }
  if (verb == "serial") {
    // The serial may start with blanks: take the rest of the line as it is.
    std::string_view rest = command.substr(std::min(command.size(), verb.size() + 1));
    printer.setSerial(std::string(rest));
    return "OK";
  }
  if (verb == "firmware") {
    int component = 0;
    uint32_t major = 0, minor = 0;
    // The minor number is read in hex, so "firmware 2 4 99" sets major 4 and minor 0x99.
    if (!parseNumber(a, component) || component < 1 || component > 3 || !parseNumber(b, major) ||
        !parseNumber(c, minor, 16) || major > 255 || minor > 255) {
      return "ERROR bad firmware";
    }
    printer.setFirmware(component, {static_cast<uint8_t>(major), static_cast<uint8_t>(minor)});
    return "OK";
  }
  return "ERROR unknown command";
}

// ---- Server ----

std::unique_ptr<PrinterServer> PrinterServer::start(EmulatedPrinter& printer, const std::filesystem::path& endpoint,
                                                    std::string deviceKey) {
  auto listener = os::LocalListener::listen(endpoint);
  if (!listener) return nullptr;
  std::unique_ptr<PrinterServer> server(new PrinterServer(printer, std::move(listener), std::move(deviceKey)));
  // The accept thread holds a raw pointer to the server. The server lives on the heap and its
  // destructor waits for that thread, so the pointer stays valid while the loop runs.
  PrinterServer* self = server.get();
  server->acceptThread_ = os::Thread::start([self] { self->acceptLoop(); });
  if (!server->acceptThread_) return nullptr;
  return server;
}

PrinterServer::PrinterServer(EmulatedPrinter& printer, std::unique_ptr<os::LocalListener> listener,
                             std::string deviceKey)
    : printer_(printer), listener_(std::move(listener)), deviceKey_(std::move(deviceKey)) {}

PrinterServer::~PrinterServer() {
  // Setting stop_ first makes the accept loop and every serve loop finish within one kServerPollMs
  // wait. The accept thread is waited for before the lock is taken, so no serve thread can be
  // added while the others are being waited for.
  stop_ = true;
  if (acceptThread_) acceptThread_->wait(os::kInfinite);
  std::lock_guard lock(mutex_);
  for (auto& thread : threads_) thread->wait(os::kInfinite);
}

void PrinterServer::acceptLoop() {
  while (!stop_) {
    auto socket = listener_->accept(kServerPollMs);
    if (!socket) continue;
    // The socket goes to the thread as a raw pointer and is wrapped again inside it. If the thread
    // cannot start, the socket is deleted here instead.
    os::LocalSocket* raw = socket.release();
    auto thread = os::Thread::start([this, raw] { serve(std::unique_ptr<os::LocalSocket>(raw)); });
    if (!thread) {
      delete raw;
      continue;
    }
    std::lock_guard lock(mutex_);
    // Finished threads are dropped each time a new one is stored, so the list does not grow with
    // every connection ever made.
    std::erase_if(threads_, [](const auto& t) { return t->finished(); });
    threads_.push_back(std::move(thread));
  }
}

void PrinterServer::serve(std::unique_ptr<os::LocalSocket> socket) {
  auto session = printer_.openSession();
  while (!stop_) {
    auto frame = usb::wire::receiveFrame(*socket, kServerPollMs);
    if (!frame) return;  // the client has gone, or sent no frame
    // A frame of kind 0 gets no answer and does not end the connection.
    if (frame->kind == 0) continue;
    if (frame->kind == usb::wire::kHostBytes) {
      session->write(frame->payload);
      // After each write, all output the session holds is sent as one transfer frame per read,
      // each up to this buffer's size. A failed send ends the connection.
      std::vector<uint8_t> transfer(protocol::kMaxBlockRead + 1024);
      while (session->hasOutput()) {
        size_t n = session->read(transfer);
        if (!usb::wire::sendFrame(*socket, usb::wire::kTransfer, std::span(transfer).first(n))) return;
      }
    } else if (frame->kind == usb::wire::kIdentify) {
      // Its key is the device instance: what the port's transceiver answers
      // to "GetDeviceID" is what the device path carries.
      std::string key = usb::wire::validInstance(deviceKey_) ? deviceKey_ : "NOSERIAL";
      std::string identity = usb::wire::identityText({kVendorId, kProductId, kPrinterClass, key});
      if (!usb::wire::sendFrame(*socket, usb::wire::kIdentity, textBytes(identity))) return;
    } else if (frame->kind == usb::wire::kControl) {
      std::string reply = runControl(printer_, std::string_view(reinterpret_cast<const char*>(frame->payload.data()),
                                                                frame->payload.size()), deviceKey_);
      if (!usb::wire::sendFrame(*socket, usb::wire::kReply, textBytes(reply))) return;
    } else {
      return;
    }
  }
}

// ---- Client ----

std::unique_ptr<SocketLink> SocketLink::connect(const std::filesystem::path& endpoint) {
  auto client = usb::wire::Client::connect(endpoint);
  if (!client) return nullptr;
  return std::unique_ptr<SocketLink>(new SocketLink(std::move(client)));
}

bool SocketLink::write(std::span<const uint8_t> bytes, uint32_t& written) { return client_->write(bytes, written); }

bool SocketLink::read(std::span<uint8_t> out, uint32_t timeoutMs, uint32_t& received) {
  return client_->read(out, timeoutMs, received);
}

std::optional<std::string> SocketLink::control(std::string_view command, uint32_t timeoutMs) {
  return client_->control(command, timeoutMs);
}

}  // namespace q7310::printer
