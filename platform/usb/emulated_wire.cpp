/*
 * Implements the frame protocol between hosts and emulated device processes, and the Client that
 * speaks it. sendFrame and receiveFrame carry one kind byte, a little-endian length and the
 * payload. endpointPortNumber, identityText and parseIdentity read and write the endpoint names
 * and identity texts the devices use. A Client owns one socket and, under its mutex, pump sorts
 * incoming frames into two queues: device transfers for read, and identity or command answers for
 * request. A failed send, an ended connection or an unknown frame kind sets broken_; after that,
 * writes and requests fail, and reads fail once the queued transfers are used up.
 */
#include "platform/usb/emulated_wire.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/os/paths.h"

namespace q7310::usb::wire {

namespace {

// Builds a little-endian 32-bit value from four bytes, so bytes 2c 01 00 00 give 300. The top byte
// is widened to uint32_t before the 24-bit shift so the result stays unsigned.
uint32_t u32le(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

// Parses the whole of text as a number in base. An empty text, a sign, leading blanks, trailing
// characters or a value beyond T all give false. For uint16_t in base 16, "12345" overflows and
// fails, while "0b25" gives 0xB25.
template <typename T>
bool parseNumber(std::string_view text, T& value, int base) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::filesystem::path devicesFolder() { return os::root() / "devices"; }

// Takes the digits after the last '_' of the stem. "Q7310_007.sock" gives 7. "Q7310_000.sock",
// "Q7310_.sock", "x_1000.sock" and a stem with no '_' all give nullopt.
std::optional<uint32_t> endpointPortNumber(const std::filesystem::path& endpoint) {
  if (endpoint.extension() != ".sock") return std::nullopt;
  std::string stem = endpoint.stem().string();
  size_t bar = stem.rfind('_');
  if (bar == std::string::npos || bar + 1 >= stem.size()) return std::nullopt;
  uint32_t n = 0;
  if (!parseNumber(std::string_view(stem).substr(bar + 1), n, 10) || n < 1 || n > 999) return std::nullopt;
  return n;
}

// Builds the whole frame in one buffer so it goes out in a single send bounded by kSendTimeoutMs.
// The length goes in least significant byte first, so a 300-byte payload gets the header kind, 2c,
// 01, 00, 00.
bool sendFrame(os::LocalSocket& socket, uint8_t kind, std::span<const uint8_t> payload) {
  std::vector<uint8_t> frame(kFrameHeader + payload.size());
  frame[0] = kind;
  uint32_t n = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) frame[1 + i] = static_cast<uint8_t>(n >> (8 * i));
  std::copy(payload.begin(), payload.end(), frame.begin() + kFrameHeader);
  return socket.send(frame, kSendTimeoutMs);
}

// Only the first byte waits up to timeoutMs. Once it has come, the other four header bytes and the
// payload must each arrive within kFrameRestMs.
std::optional<Frame> receiveFrame(os::LocalSocket& socket, uint32_t timeoutMs) {
  uint8_t head[kFrameHeader];
  auto got = socket.receive(std::span(head, 1), timeoutMs);
  if (!got) return std::nullopt;
  // No byte before the timeout is not an error: an empty Frame with kind 0 tells the caller to try
  // again.
  if (*got == 0) return Frame{};
  if (!socket.receiveAll(std::span(head + 1, kFrameHeader - 1), kFrameRestMs)) return std::nullopt;
  uint32_t length = u32le(head + 1);
  // Kind 0 is kept for the timeout result above, so a frame that carries it is refused, like one
  // longer than kMaxFrame.
  if (head[0] == 0 || length > kMaxFrame) return std::nullopt;
  Frame frame{head[0], std::vector<uint8_t>(length)};
  if (!socket.receiveAll(frame.payload, kFrameRestMs)) return std::nullopt;
  return frame;
}

// An instance is 1 to 200 printable ASCII characters other than blank, '#', '\' and '/', so it
// cannot split the '#'-separated fields of an interface path. sysfsInstance and parseIdentity both
// rely on this test.
bool validInstance(std::string_view instance) {
  return !instance.empty() && instance.size() <= 200 &&
         std::all_of(instance.begin(), instance.end(), [](char ch) {
           auto c = static_cast<unsigned char>(ch);
           return c > 0x20 && c < 0x7F && c != '#' && c != '\\' && c != '/';
         });
}

// Vendor and product get four lowercase hex digits and the class gets no padding, so {0x1E4D,
// 0x0B25, 7, "A10001"} gives "1e4d 0b25 7 A10001". The longest head, "ffff ffff ff ", fits the
// 32-byte buffer.
std::string identityText(const Identity& identity) {
  char head[32];
  std::snprintf(head, sizeof head, "%04x %04x %x ", identity.vendorId, identity.productId, identity.interfaceClass);
  return head + identity.instance;
}

// Splits at the first three blanks; the fourth field is all that remains. So a blank in the
// instance fails validInstance, and a doubled blank leaves an empty number that parseNumber
// rejects. For an identity with a valid instance, identityText's output parses back to the same
// identity.
std::optional<Identity> parseIdentity(std::string_view text) {
  std::string_view fields[4];
  for (int i = 0; i < 3; ++i) {
    size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    fields[i] = text.substr(0, blank);
    text.remove_prefix(blank + 1);
  }
  fields[3] = text;
  Identity identity;
  if (!parseNumber(fields[0], identity.vendorId, 16) || !parseNumber(fields[1], identity.productId, 16) ||
      !parseNumber(fields[2], identity.interfaceClass, 16) || !validInstance(fields[3])) {
    return std::nullopt;
  }
  identity.instance = std::string(fields[3]);
  return identity;
}

// ---- Client ----

std::unique_ptr<Client> Client::connect(const std::filesystem::path& endpoint) {
  auto socket = os::LocalSocket::connect(endpoint);
  if (!socket) return nullptr;
  // The constructor is private, so the Client is made with new inside this member rather than
  // through std::make_unique.
  return std::unique_ptr<Client>(new Client(std::move(socket)));
}

// Sends bytes as kHostBytes frames of at most kMaxFrame each, so 2.5 MiB goes out as 1 MiB, 1 MiB
// and 0.5 MiB. written counts only the frames sent whole, and the first failed send marks the
// connection broken. An empty span sends nothing and succeeds.
bool Client::write(std::span<const uint8_t> bytes, uint32_t& written) {
  std::lock_guard lock(mutex_);
  written = 0;
  if (broken_) {
    os::setLastError(os::kErrorGenFailure);
    return false;
  }
  while (!bytes.empty()) {
    auto piece = bytes.first(std::min<size_t>(bytes.size(), kMaxFrame));
    if (!sendFrame(*socket_, kHostBytes, piece)) {
      broken_ = true;
      os::setLastError(os::kErrorGenFailure);
      return false;
    }
    written += static_cast<uint32_t>(piece.size());
    bytes = bytes.subspan(piece.size());
  }
  return true;
}

// The caller must hold mutex_. A timeout (kind 0) queues nothing and still returns true. Transfers
// go to transfers_ in arrival order, identity and command answers go to answers_ with their kind,
// and any other kind counts as a lost connection.
bool Client::pump(uint32_t timeoutMs) {
  auto frame = receiveFrame(*socket_, timeoutMs);
  if (!frame) return false;
  if (frame->kind == 0) return true;
  if (frame->kind == kTransfer) {
    transfers_.push_back(std::move(frame->payload));
  } else if (frame->kind == kReply || frame->kind == kIdentity) {
    answers_.emplace_back(frame->kind, std::move(frame->payload));
  } else {
    return false;
  }
  return true;
}

// Waits for a transfer, pumping with the time still left. Each read hands out part or all of the
// front transfer, never bytes from two transfers. With timeoutMs 100 and nothing arriving, the
// last pump runs with 0 left and the call returns true with received 0.
bool Client::read(std::span<uint8_t> out, uint32_t timeoutMs, uint32_t& received) {
  std::lock_guard lock(mutex_);
  received = 0;
  uint64_t start = os::tickCount64();
  while (transfers_.empty()) {
    // Queued transfers are still handed out after the connection broke; only an empty queue
    // reports the failure.
    if (broken_) {
      os::setLastError(os::kErrorGenFailure);
      return false;
    }
    uint64_t waited = os::tickCount64() - start;
    uint32_t left = waited >= timeoutMs ? 0 : static_cast<uint32_t>(timeoutMs - waited);
    if (!pump(left)) broken_ = true;
    if (transfers_.empty() && left == 0 && !broken_) return true;
  }
  const auto& transfer = transfers_.front();
  // offset_ is how much of the front transfer earlier reads took. A 3-byte transfer read into 2
  // bytes leaves offset_ at 2; the next read gets the last byte and drops the transfer.
  size_t n = std::min(out.size(), transfer.size() - offset_);
  std::copy_n(transfer.begin() + static_cast<ptrdiff_t>(offset_), n, out.begin());
  offset_ += n;
  if (offset_ == transfer.size()) {
    transfers_.pop_front();
    offset_ = 0;
  }
  received = static_cast<uint32_t>(n);
  return true;
}

// Sends one frame, then waits for the first queued answer of answerKind, pumping frames in the
// meantime. Transfers that come during the wait stay queued for read, and answers of other kinds
// stay in answers_. Running out of time returns nullopt without breaking the connection; a failed
// send or pump breaks it.
std::optional<std::vector<uint8_t>> Client::request(uint8_t kind, std::span<const uint8_t> payload,
                                                    uint8_t answerKind, uint32_t timeoutMs) {
  std::lock_guard lock(mutex_);
  if (broken_ || !sendFrame(*socket_, kind, payload)) {
    broken_ = true;
    return std::nullopt;
  }
  uint64_t start = os::tickCount64();
  for (;;) {
    auto it = std::find_if(answers_.begin(), answers_.end(), [&](const auto& a) { return a.first == answerKind; });
    if (it != answers_.end()) {
      std::vector<uint8_t> answer = std::move(it->second);
      answers_.erase(it);
      return answer;
    }
    uint64_t waited = os::tickCount64() - start;
    if (waited >= timeoutMs) return std::nullopt;
    if (!pump(static_cast<uint32_t>(timeoutMs - waited))) {
      broken_ = true;
      return std::nullopt;
    }
  }
}

// An answer that is not a valid identity text gives nullopt, just like no answer.
std::optional<Identity> Client::identify(uint32_t timeoutMs) {
  auto answer = request(kIdentify, {}, kIdentity, timeoutMs);
  if (!answer) return std::nullopt;
  return parseIdentity(std::string_view(reinterpret_cast<const char*>(answer->data()), answer->size()));
}

// The command's characters are the payload, and the reply's bytes become the returned text
// unchanged.
std::optional<std::string> Client::control(std::string_view command, uint32_t timeoutMs) {
  auto answer = request(kControl, {reinterpret_cast<const uint8_t*>(command.data()), command.size()}, kReply,
                        timeoutMs);
  if (!answer) return std::nullopt;
  return std::string(answer->begin(), answer->end());
}

}  // namespace q7310::usb::wire
