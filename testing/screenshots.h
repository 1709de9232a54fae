// Checking pictures of real windows: the picture a screenshot run took
// (PNG) and its layout report (where each control is and what the toolkit
// shows in it), with checks against the dialog's template and what the
// model says.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/ui/types.h"
#include "testing/xserver.h"

namespace q7310::testing {

struct ShownControl {
  int id = 0;
  std::string kind;
  ui::Rect rect;
  bool visible = false;
  bool enabled = false;
  int checked = 0;
  int selection = -1;  // lists: the selected item; trackbars: the position
  std::string text;
  std::vector<std::string> items;
};

struct Shot {
  ui::Image picture;
  ui::Size client;
  ui::BaseUnits units;
  std::string title;
  std::vector<ShownControl> controls;
  const ShownControl* find(int id) const;
};

// Reads "<name>.png" and "<name>.layout" from folder.
std::optional<Shot> readShot(const std::filesystem::path& folder, const std::string& name);

// Pixels inside rect darker than a text's ink (every channel below 110).
int inkPixels(const ui::Image& picture, ui::Rect rect);
// Pixels inside rect of exactly this color.
int pixelsOf(const ui::Image& picture, ui::Rect rect, ui::Color color);
// The rect shrunk by n pixels on every side.
ui::Rect inset(ui::Rect rect, int n);

// Expects the window sized and every control placed as the template says,
// in the shot's base units (drop-down lists: their field, not their list).
void expectPlacedAsTemplate(const Shot& shot, const ui::DialogTemplate& dialog);

// Runs a program on a private X server in screenshot mode; the pictures go
// to folder / "shots". The server's files and the program's home are below folder.
RunResult runForScreenshots(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const std::filesystem::path& folder, const Environment& extra = {},
                            unsigned timeoutSeconds = 120);

}  // namespace q7310::testing
