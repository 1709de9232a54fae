/*
 * Loads a screenshot run's PNG and its tab-separated layout report into a Shot. It also offers
 * pixel counters for checking what a region of the picture shows, compares the reported placement
 * with a dialog template, and starts a program on a private X server in screenshot mode. readShot
 * decodes the picture first, then parses the layout line by line. It uses split to cut fields at
 * unescaped tabs, and item lists at unescaped bars, and unescape to restore the text inside each
 * field. runForScreenshots builds on XServer and runProgram, adding the variables that switch the
 * program into screenshot mode.
 */
#include "testing/screenshots.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/ui/resources.h"

namespace fs = std::filesystem;

namespace q7310::testing {
namespace {

// Backslash-t becomes a tab and backslash-n a newline; any other escaped character stands for
// itself, so `a\|b` becomes `a|b`. A lone trailing backslash is kept as is.
std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char c = s[++i];
      out += c == 't' ? '\t' : c == 'n' ? '\n' : c;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits at separator characters that are not escaped.
std::vector<std::string> split(const std::string& line, char separator) {
  // Starts with one empty part, so even an empty line yields one field and f[0] can be read
  // without a size check.
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < line.size(); ++i) {
    // An escape pair is copied whole, backslash included, so a separator after a backslash does
    // not split and unescape can decode it later.
    if (line[i] == '\\' && i + 1 < line.size()) {
      parts.back() += line[i];
      parts.back() += line[++i];
    } else if (line[i] == separator) {
      parts.emplace_back();
    } else {
      parts.back() += line[i];
    }
  }
  return parts;
}

}  // namespace

// Linear search returning the first control with the id, or nullptr when the layout listed none.
const ShownControl* Shot::find(int id) const {
  for (const ShownControl& c : controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

std::optional<Shot> readShot(const fs::path& folder, const std::string& name) {
  std::ifstream png(folder / (name + ".png"), std::ios::binary);
  std::ifstream layout(folder / (name + ".layout"));
  // Both files must open; if either is missing the result is nullopt rather than a partial shot.
  if (!png || !layout) return std::nullopt;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
  auto picture = ui::decodePng(bytes);
  // A picture that does not decode also gives nullopt.
  if (!picture) return std::nullopt;
  Shot shot;
  shot.picture = std::move(*picture);
  std::string line;
  while (std::getline(layout, line)) {
    const std::vector<std::string> f = split(line, '\t');
    // Lines with another tag or too few fields are skipped silently; std::stoi throws on a
    // non-numeric field; a later window line overwrites an earlier one.
    if (f[0] == "window" && f.size() >= 6) {
      shot.client = {std::stoi(f[1]), std::stoi(f[2])};
      shot.units = {std::stoi(f[3]), std::stoi(f[4])};
      shot.title = unescape(f[5]);
    } else if (f[0] == "control" && f.size() >= 13) {
      ShownControl c;
      c.id = std::stoi(f[1]);
      c.kind = f[2];
      c.rect = {std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6])};
      // A flag is true only for the exact text 1.
      c.visible = f[7] == "1";
      c.enabled = f[8] == "1";
      c.checked = std::stoi(f[9]);
      c.selection = std::stoi(f[10]);
      c.text = unescape(f[11]);
      // An empty items field gives no items; otherwise items are split at unescaped bars before
      // each is unescaped, so an escaped bar stays inside its item.
      if (!f[12].empty()) {
        for (const std::string& item : split(f[12], '|')) c.items.push_back(unescape(item));
      }
      shot.controls.push_back(std::move(c));
    }
  }
  return shot;
}

// The loops clamp the rect to the picture, so a rect partly outside counts only the overlap, and
// none at all when there is no overlap. Pixels are 4 RGBA bytes in rows of picture.width; alpha is
// ignored.
int inkPixels(const ui::Image& picture, ui::Rect rect) {
  int n = 0;
  for (int y = std::max(0, rect.y); y < std::min(picture.height, rect.bottom()); ++y) {
    for (int x = std::max(0, rect.x); x < std::min(picture.width, rect.right()); ++x) {
      const uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
      if (p[0] < 110 && p[1] < 110 && p[2] < 110) ++n;
    }
  }
  return n;
}

int pixelsOf(const ui::Image& picture, ui::Rect rect, ui::Color color) {
  int n = 0;
  for (int y = std::max(0, rect.y); y < std::min(picture.height, rect.bottom()); ++y) {
    for (int x = std::max(0, rect.x); x < std::min(picture.width, rect.right()); ++x) {
      const uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
      // Compares red, green and blue exactly and ignores alpha.
      if (p[0] == color.r && p[1] == color.g && p[2] == color.b) ++n;
    }
  }
  return n;
}

// For example, {10, 10, 100, 20} inset by 2 is {12, 12, 96, 16}.
ui::Rect inset(ui::Rect r, int n) { return {r.x + n, r.y + n, r.width - 2 * n, r.height - 2 * n}; }

void expectPlacedAsTemplate(const Shot& shot, const ui::DialogTemplate& dialog) {
  // Base units of a sans serif face near 8 points at 96 dots per inch.
  EXPECT_GE(shot.units.x, 5);
  EXPECT_LE(shot.units.x, 8);
  EXPECT_GE(shot.units.y, 11);
  EXPECT_LE(shot.units.y, 17);
  // The client area must equal the template size converted with the shot's own base units, and the
  // picture must be exactly that client area.
  EXPECT_EQ(shot.client.width, ui::dialogUnitsToPixelsX(dialog.rect.width, shot.units));
  EXPECT_EQ(shot.client.height, ui::dialogUnitsToPixelsY(dialog.rect.height, shot.units));
  EXPECT_EQ(shot.picture.width, shot.client.width);
  EXPECT_EQ(shot.picture.height, shot.client.height);
  // ASSERT stops the check when the counts differ, because the loop pairs controls by position:
  // the layout must list them in template order.
  ASSERT_EQ(shot.controls.size(), dialog.controls.size());
  for (size_t i = 0; i < dialog.controls.size(); ++i) {
    const ui::ControlTemplate& t = dialog.controls[i];
    const ShownControl& c = shot.controls[i];
    const ui::Rect want = ui::dialogUnitsToPixels(t.rect, shot.units);
    EXPECT_EQ(c.id, t.id);
    EXPECT_EQ(c.kind, ui::controlKindName(t.kind));
    EXPECT_EQ(c.rect.x, want.x) << "control " << t.id;
    EXPECT_EQ(c.rect.y, want.y) << "control " << t.id;
    EXPECT_EQ(c.rect.width, want.width) << "control " << t.id;
    // Drop-down kinds only need to be no taller than the template height, since the shown rect is
    // the field alone.
    if (t.kind == ui::ControlKind::DropDownList || t.kind == ui::ControlKind::DropDown) {
      EXPECT_LE(c.rect.height, want.height) << "control " << t.id;
    } else {
      EXPECT_EQ(c.rect.height, want.height) << "control " << t.id;
    }
  }
}

RunResult runForScreenshots(const fs::path& program, const std::vector<std::string>& args, const fs::path& folder,
                            const Environment& extra, unsigned timeoutSeconds) {
  std::string error;
  // When the server cannot start, the current test records a failure and gets an empty RunResult
  // whose exitCode is none.
  auto server = XServer::start(folder / "x", &error);
  if (!server) {
    ADD_FAILURE() << "no X server: " << error;
    return {};
  }
  Environment env = server->environment(folder / "home");
  env.emplace_back("Q7310_UI_SCREENSHOTS", (folder / "shots").string());
  // Points the leak sanitizer at the suppressions file named by Q7310_TOOLKIT_LEAKS;
  // print_suppressions=0 keeps its list of matched suppressions out of the output.
  env.emplace_back("LSAN_OPTIONS", std::string("suppressions=") + Q7310_TOOLKIT_LEAKS + ":print_suppressions=0");
  // Lets the program's own watchdog act before runProgram kills it: 120 seconds gives 115, while
  // 10 or less is passed unchanged.
  env.emplace_back("Q7310_UI_WATCHDOG", std::to_string(timeoutSeconds > 10 ? timeoutSeconds - 5 : timeoutSeconds));
  // Extra entries come last, and the merge keeps the later value for a key, so callers can
  // override any variable set above.
  for (const auto& e : extra) env.push_back(e);
  return runProgram(program, args, env, timeoutSeconds);
}

}  // namespace q7310::testing
