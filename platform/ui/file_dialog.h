// File open and save dialogs: the request as a dialog's code states it
// (title, filters, default extension, starting folder and name, flags) and
// the platform's rules around the answer that do not depend on the toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/api.h"

namespace q7310::ui {

struct FileFilter {
  std::string description;  // "Veltrano Color Settings"
  std::string patterns;     // "*.scc", or several: "*.icc;*.icm"
  bool operator==(const FileFilter&) const = default;
};

// Parses a filter list in either of the platform's forms: pairs separated by
// '|' and ended by "||" ("Veltrano Color Settings|*.scc||"), or separated by
// NUL characters and ended by two. A trailing description without patterns
// is dropped.
Q7310_UI_API std::vector<FileFilter> parseFileFilters(std::string_view list);

namespace fd {
inline constexpr uint32_t kOverwritePrompt = 1u << 0;  // save: ask before replacing a file
inline constexpr uint32_t kFileMustExist = 1u << 1;    // open: only an existing file
inline constexpr uint32_t kPathMustExist = 1u << 2;
inline constexpr uint32_t kHideReadOnly = 1u << 3;
}  // namespace fd

struct FileDialogRequest {
  bool save = false;
  std::string title;  // empty: the platform's "Open" or "Save As"
  std::vector<FileFilter> filters;
  std::string defaultExtension;  // without the dot ("scc"); empty: none
  std::string initialFolder;     // Windows or native path; empty: the current folder
  std::string fileName;          // proposed name, or a whole path to start from
  uint32_t flags = 0;
};

struct FileDialogResult {
  std::optional<std::string> path;  // the chosen file (native path); none when not chosen
  uint32_t extendedError = 0;       // why none was chosen: 0 cancelled, else the dialog's error
};

// The name the platform hands back for what the user typed: with the
// default extension added when the name has none.
Q7310_UI_API std::string completeFileName(std::string_view chosen, const FileDialogRequest& request);

}  // namespace q7310::ui
