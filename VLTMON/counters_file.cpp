/*
 * Maps a port name to its counters file under the common application data folder and moves the
 * counters block between that file and memory. countersFilePath guards both readCountersFile and
 * writeCountersFile, so a refused name means neither touches the disk.
 */
#include "VLTMON/counters_file.h"

#include <algorithm>

#include "platform/os/file_handle.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"

namespace q7310::vltmon {

std::string countersFolder() {
  return os::windowsFolder(os::Folder::CommonAppData) + "\\ZELSoftware\\Veltrano\\StatusMonitor";
}

std::optional<std::string> countersFilePath(std::string_view portName) {
  // A name such as "..\x" or "COM1:" is refused here, as is any byte below 0x20, before it can
  // become part of a path.
  const bool unsafe = portName.empty() || portName.find("..") != std::string_view::npos ||
                      std::any_of(portName.begin(), portName.end(), [](char ch) {
                        return ch == '\\' || ch == '/' || ch == ':' || static_cast<unsigned char>(ch) < 0x20;
                      });
  if (unsafe) return std::nullopt;
  return countersFolder() + "\\" + std::string(portName) + ".dat";
}

std::optional<Counters> countersFromFile(std::span<const uint8_t> bytes) {
  if (bytes.size() < share::kCountersSize) return std::nullopt;
  Counters counters;
  std::copy_n(bytes.begin(), counters.size(), counters.begin());
  return counters;
}

std::optional<Counters> readCountersFile(std::string_view portName) {
  auto path = countersFilePath(portName);
  if (!path) return std::nullopt;
  // Only the block is read, however long the file has become.
  os::FileHandle file = os::openFileForReading(*path);
  if (file == os::kInvalidFileHandle) return std::nullopt;
  Counters block{};
  size_t got = 0;
  // readFileAt may return fewer bytes than asked, so the loop keeps reading at the next offset
  // until the block is full, the file ends (0) or a read fails; got then tells a short file from a
  // whole one.
  while (got < block.size()) {
    auto n = os::readFileAt(file, got, std::span(block).subspan(got));
    if (!n || *n == 0) break;
    got += *n;
  }
  os::closeFile(file);
  return countersFromFile(std::span(block).first(got));
}

bool writeCountersFile(std::string_view portName, const Counters& counters) {
  auto path = countersFilePath(portName);
  if (!path) return false;
  const std::string folder = countersFolder();
  if (!os::folderExists(folder)) {
    // The parent is the folder path up to its last backslash; when it is missing the write fails
    // rather than building the whole chain.
    const std::string parent = folder.substr(0, folder.rfind('\\'));
    if (!os::folderExists(parent) || !os::createFolder(folder)) return false;
  }
  return os::writeFileAtomic(*path, counters);
}

}  // namespace q7310::vltmon
