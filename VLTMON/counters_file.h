// The counters file of a port: the 88 bytes of the status record's counters
// block as they last stood, kept between runs of the monitor so that a
// printer's counters show before the port monitor has talked to it.
//
//   C:\ProgramData\ZELSoftware\Veltrano\StatusMonitor\<port>.dat
//
// No header, no version: the file is the block itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/status_share.h"

namespace q7310::vltmon {

using Counters = std::array<uint8_t, share::kCountersSize>;

// The folder of the counters files.
std::string countersFolder();
// The file of a port, or nullopt for a port name that could name a file
// outside the folder (path separators, "..", ':', control characters) or
// none at all: such a port keeps no counters file.
std::optional<std::string> countersFilePath(std::string_view portName);

// The counters a file's bytes hold: its first 88 bytes, nullopt when it is
// shorter.
std::optional<Counters> countersFromFile(std::span<const uint8_t> bytes);
// The counters kept for the port; nullopt when there is no file or it is
// unreadable or short. Blocks on file access only.
std::optional<Counters> readCountersFile(std::string_view portName);
// Writes the port's file, creating or replacing it. The last folder,
// "StatusMonitor", is made when missing; its parents are not (they come with
// the package). False when it cannot be written.
bool writeCountersFile(std::string_view portName, const Counters& counters);

}  // namespace q7310::vltmon
