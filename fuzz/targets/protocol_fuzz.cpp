// The printer protocol's record decoders, on whatever a printer might answer:
// every decoder reads the input, what decodes is described as the tools show
// it, and encoding a decoded record and decoding it again gives it back.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "common/protocol/printer_protocol.h"
#include "common/protocol/status_code.h"
#include "fuzz/support.h"

namespace {

using namespace q7310::protocol;

// Decoding what the encoder wrote from a decoded record gives that record.
template <typename Record, typename Decode, typename Encode>
void roundTrip(const std::optional<Record>& record, Decode decode, Encode encode) {
  if (!record) return;
  const auto bytes = encode(*record);
  const auto again = decode(std::span<const uint8_t>(bytes.data(), bytes.size()));
  if (!again || !(*again == *record)) std::abort();
}

volatile size_t gSink = 0;  // keeps the described texts from being optimised away

void keep(std::string_view text) { gSink = gSink + text.size(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  q7310::fuzz::useFreshRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);

  if (auto response = decodeResponse(bytes)) {
    keep(describeState(*response).text);
    keep(errorText(response->errMajor, response->errMinor));
    gSink = gSink + classifyStatus(*response);
    std::array<uint8_t, kResponseSize> out{};
    encodeResponse(out, *response);
    if (decodeResponse(out) != response) std::abort();
  }
  roundTrip(decodeStatus(bytes), [](auto b) { return decodeStatus(b); }, encodeStatus);
  const auto media = decodeMediaInfo(bytes);
  if (media) {
    keep(ribbonTypeName(*media));
    for (const MediaEntry& entry : media->entries) {
      keep(mediaSizeName(entry.sizeCode));
      keep(printMethodName(entry.printMethod));
    }
  }
  roundTrip(media, [](auto b) { return decodeMediaInfo(b); }, encodeMediaInfo);
  const auto firmware = decodeFirmware(bytes);
  if (firmware) keep(firmwareVersionText(firmware->major, firmware->minor));
  roundTrip(firmware, [](auto b) { return decodeFirmware(b); }, encodeFirmware);
  const auto serial = decodeSerialNumber(bytes);
  if (serial) keep(displaySerial(serial->serial));
  roundTrip(serial, [](auto b) { return decodeSerialNumber(b); }, encodeSerialNumber);
  roundTrip(decodeParameter(bytes), [](auto b) { return decodeParameter(b); }, encodeParameter);
  if (const auto transfer = decodeTransferAnswer(bytes)) {
    const auto again = decodeTransferAnswer(encodeTransferAnswer(*transfer, kTransferAnswerMonitor));
    if (!again || again->response != transfer->response || again->totalLength != transfer->totalLength) std::abort();
  }
  const auto print = decodePrintCommand(bytes);
  if (print) gSink = gSink + print->printMethod() + print->imageBytes();
  roundTrip(print, [](auto b) { return decodePrintCommand(b); }, encodePrintCommand);
  if (size >= 2) {
    if (const CommandInfo* command = findCommand(static_cast<uint16_t>(data[0] | data[1] << 8))) keep(command->name);
  }
  return 0;
}
