/*
 * Plain string rules used by device enumeration: whether a device path is the printer's, its
 * device key, port names and how a printer's port list splits, choosing free port names, and
 * narrowing wide text.
 */
#include "Q7310IO/device_paths.h"

#include <algorithm>
#include <cstdio>

#include "platform/os/paths.h"

namespace q7310::io {

namespace {

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && os::equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool isPrinterPath(std::string_view path) {
  // Only the first '#' and the first '&' are used, and each must be followed directly by its
  // identifier.
  size_t hash = path.find('#');
  size_t amp = path.find('&');
  if (hash == std::string_view::npos || amp == std::string_view::npos) return false;
  return startsWithIgnoreCase(path.substr(hash + 1), "VID_1E4D") && startsWithIgnoreCase(path.substr(amp + 1), "PID_0B25");
}

std::string deviceKeyOf(std::string_view path) {
  size_t first = path.find('#');
  size_t second = first == std::string_view::npos ? first : path.find('#', first + 1);
  size_t third = second == std::string_view::npos ? second : path.find('#', second + 1);
  // Fewer than three '#' give an empty key, which findPort treats as no port.
  if (third == std::string_view::npos) return {};
  return std::string(path.substr(second + 1, third - second - 1));
}

std::string portNameOf(int number) {
  char name[16];
  // Three digits pad small numbers, so 7 gives "Q7310_007".
  std::snprintf(name, sizeof name, "Q7310_%03d", number);
  return name;
}

std::vector<std::string> portTokens(std::string_view portList) {
  std::vector<std::string> tokens;
  while (!portList.empty()) {
    size_t end = portList.find_first_of(" ,;\t");
    std::string_view token = portList.substr(0, end);
    // A ':' suffix is cut, so "Q7310_002:" gives "Q7310_002". A token that is only ':' is dropped.
    token = token.substr(0, token.find(':'));
    if (!token.empty()) tokens.emplace_back(token);
    if (end == std::string_view::npos) break;
    portList.remove_prefix(end + 1);
  }
  return tokens;
}

std::vector<std::string> assignPortNames(size_t count, const std::vector<std::string>& taken) {
  std::vector<std::string> names(count);
  // candidate is shared by all names, so each number is tried once overall. Once the numbers run
  // past 7, the remaining names stay empty.
  int candidate = 1;
  for (std::string& name : names) {
    while (candidate <= 7) {
      std::string tried = portNameOf(candidate++);
      bool used = std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return os::equalsIgnoreCase(t, tried); });
      if (!used) {
        name = tried;
        break;
      }
    }
  }
  return names;
}

std::string ansiOf(std::u16string_view wide) {
  std::string out;
  // Each UTF-16 unit is handled alone, so a surrogate pair becomes two '?'.
  for (char16_t ch : wide) out.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
  return out;
}

}  // namespace q7310::io
