// Pure rules on device paths and port names, kept apart so they are tested
// (and fuzzed) without devices.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace q7310::io {

// Whether a device path is of this printer: the text after the first '#'
// begins with "VID_1E4D" and the text after the first '&' with "PID_0B25"
// (letter case ignored).
bool isPrinterPath(std::string_view path);
// The device key: the text between the second and the third '#'; empty when
// the path has fewer.
std::string deviceKeyOf(std::string_view path);
// "Q7310_%03d".
std::string portNameOf(int number);
// The ports of a printer's port field: the list split at " ,;\t", each name
// cut at its first ':', empty names dropped.
std::vector<std::string> portTokens(std::string_view portList);
// Port names for count unattached printers: candidates Q7310_001 to
// Q7310_007 in turn, each tried once, skipping those in taken (compared
// ignoring case); entries past the candidates get an empty name.
std::vector<std::string> assignPortNames(size_t count, const std::vector<std::string>& taken);
// The ANSI form of a wide answer: characters outside ASCII become '?'.
std::string ansiOf(std::u16string_view wide);

}  // namespace q7310::io
