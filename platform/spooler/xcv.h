// The spooler's port transceivers: ",XcvPort NAME" opened with administer
// access reaches the transceiver of the port monitor that owns the port
// (its XcvOpenPort, XcvDataPort and XcvClosePort slots), as tools ask a
// port "GetDeviceID". The port monitors asked are the system's own ("USB
// Monitor", the library "usbmon.dll") and the installed ones, in that order;
// the first whose XcvOpenPort takes the port owns it. Monitor libraries stay
// loaded for the life of the process.
//
// Calls block while the monitor answers; none throws; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/spooler/api.h"

namespace q7310::spooler {

// Server access right that transceivers need.
inline constexpr uint32_t kServerAccessAdminister = 0x00000001;
inline constexpr uint32_t kErrorUnknownPort = 1796;

// The port monitor that comes with the system and owns the USB ports.
inline constexpr const char* kUsbMonitorName = "USB Monitor";
inline constexpr const char* kUsbMonitorLibrary = "usbmon.dll";

struct XcvHandleRecord;
using XcvHandle = XcvHandleRecord*;

// Opens the transceiver of ",XcvPort NAME". nullptr with kErrorAccessDenied
// without administer access, kErrorInvalidName for another form of name,
// kErrorUnknownPort when no monitor takes the port.
Q7310_SPOOLER_API XcvHandle openXcv(std::string_view objectName, uint32_t access);
// Asks the transceiver: the monitor's XcvDataPort with the data name, input
// and output buffers. True when the monitor was asked; status holds its
// answer (0 success, kErrorInsufficientBuffer with needed set, ...). False
// with kErrorInvalidHandle for a handle that is not open.
Q7310_SPOOLER_API bool xcvData(XcvHandle handle, std::u16string_view dataName, std::span<const uint8_t> input,
                               std::span<uint8_t> output, uint32_t* needed, uint32_t* status);
// False with kErrorInvalidHandle for a handle that is not open.
Q7310_SPOOLER_API bool closeXcv(XcvHandle handle);

}  // namespace q7310::spooler
