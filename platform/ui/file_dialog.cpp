/*
 * Parses a '|' or NUL separated filter list into description and pattern pairs, and adds a
 * request's default extension to a chosen name. Both functions work only on their arguments.
 */
#include "platform/ui/file_dialog.h"

namespace q7310::ui {

std::vector<FileFilter> parseFileFilters(std::string_view list) {
  std::vector<std::string> parts;
  std::string current;
  for (size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (c == '|' || c == '\0') {
      // An empty field stops the scan, so "A|*.a||junk" yields one pair, and a list that starts
      // with '|' yields none.
      if (current.empty()) break;  // the empty field that ends the list
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  std::vector<FileFilter> filters;
  for (size_t i = 0; i + 1 < parts.size(); i += 2) filters.push_back({parts[i], parts[i + 1]});
  return filters;
}

std::string completeFileName(std::string_view chosen, const FileDialogRequest& request) {
  std::string name(chosen);
  if (request.defaultExtension.empty() || name.empty()) return name;
  const size_t slash = name.find_last_of("/\\");
  const std::string_view base = slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
  // Only the part after the last '/' or '\\' is checked, so "dir.v2/settings" with "scc" becomes
  // "dir.v2/settings.scc".
  if (base.find('.') == std::string_view::npos) name += "." + request.defaultExtension;
  return name;
}

}  // namespace q7310::ui
