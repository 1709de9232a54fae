// q7310 print on a real picture, through the driver, the spooler, the port
// monitor and the emulated printer: the picture of the print must resemble
// the input as the page settings place it, and a printer that is not ready
// for longer than the user's limit gives the job up with a clear sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/page_layout.h"
#include "app/picture.h"
#include "app/print_options.h"
#include "app/print_run.h"
#include "app/tests/captured_console.h"
#include "outside/printer/emulator/emulated_printer.h"
#include "outside/printer/emulator/print_picture.h"
#include "platform/os/clock.h"
#include "testing/temp_root.h"

namespace q7310::app {
namespace {

namespace fs = std::filesystem;

constexpr int kGrid = 32;

// A picture no turn, mirror or channel swap leaves alike: four quadrants of
// distinct colors plus a red ramp across and a green ramp down.
Image makeTestPicture(int w, int h) {
  Image img;
  img.width = w;
  img.height = h;
  img.bgr.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.bgr[(static_cast<size_t>(y) * w + x) * 3];
      bool right = x >= w / 2;
      bool bottom = y >= h / 2;
      int r = 255 * x / (w - 1), g = 255 * y / (h - 1), b = 40;
      if (!right && !bottom) b = 230;                  // top left: blue
      if (right && !bottom) r = 250, g = 240, b = 20;  // top right: yellow
      if (!right && bottom) r = 20, g = 20, b = 30;    // bottom left: near black
      p[0] = static_cast<uint8_t>(b);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(r);
    }
  }
  return img;
}

struct Grid {
  std::vector<double> rgb = std::vector<double>(kGrid * kGrid * 3, 0.0);
};

// The print downscaled: the mean of every cell of a kGrid x kGrid division.
Grid downscalePrint(const printer::Picture& print) {
  Grid g;
  std::vector<int> count(kGrid * kGrid, 0);
  for (uint32_t y = 0; y < print.height; ++y) {
    for (uint32_t x = 0; x < print.width; ++x) {
      int cell = static_cast<int>(y * kGrid / print.height) * kGrid + static_cast<int>(x * kGrid / print.width);
      for (int c = 0; c < 3; ++c) g.rgb[cell * 3 + c] += print.rgb[(static_cast<size_t>(y) * print.width + x) * 3 + c];
      ++count[cell];
    }
  }
  for (int i = 0; i < kGrid * kGrid; ++i) {
    for (int c = 0; c < 3; ++c) g.rgb[i * 3 + c] /= std::max(1, count[i]);
  }
  return g;
}

// How the print should look: print pixel (px, py) of a printW x printH print
// comes from page pixel (upright, since the driver's own 180-degree turn and
// the printer's cancel out; turned when the user asked for the turn; a
// quarter turn when the page lies across the head), and the page
// pixel from the picture as placed. turn and
// mirror let the test build the wrong answers a fault would give.
struct Expectation {
  int pageW, pageH;
  bool rotate180;    // the page as printed is turned
  bool quarterTurn;  // written turned a quarter to the left
  bool swapChannels = false;
  bool mirror = false;
};

Grid expectedGrid(const Image& picture, const Placement& place, const Expectation& e, int printW, int printH) {
  Grid g;
  std::vector<int> count(kGrid * kGrid, 0);
  for (int py = 0; py < printH; py += 3) {
    for (int px = 0; px < printW; px += 3) {
      // Print to page (before the optimisation's turn).
      int sx, sy;
      if (e.quarterTurn) {
        sx = e.pageW - 1 - py;
        sy = px;
      } else {
        sx = px;
        sy = py;
      }
      if (e.rotate180) {
        sx = e.pageW - 1 - sx;
        sy = e.pageH - 1 - sy;
      }
      if (e.mirror) sx = e.pageW - 1 - sx;
      uint8_t white[3] = {255, 255, 255};
      const uint8_t* p = white;
      const gdi::RectL& d = place.dst;
      if (sx >= d.left && sx < d.right && sy >= d.top && sy < d.bottom) {
        int ix = place.src.left + (sx - d.left) * (place.src.right - place.src.left) / (d.right - d.left);
        int iy = place.src.top + (sy - d.top) * (place.src.bottom - place.src.top) / (d.bottom - d.top);
        p = &picture.bgr[(static_cast<size_t>(iy) * picture.width + ix) * 3];
      }
      int cell = (py * kGrid / printH) * kGrid + (px * kGrid / printW);
      for (int c = 0; c < 3; ++c) g.rgb[cell * 3 + c] += e.swapChannels ? p[c] : p[2 - c];
      ++count[cell];
    }
  }
  for (int i = 0; i < kGrid * kGrid; ++i) {
    for (int c = 0; c < 3; ++c) g.rgb[i * 3 + c] /= std::max(1, count[i]);
  }
  return g;
}

// Mean absolute difference per channel.
double meanDifference(const Grid& a, const Grid& b) {
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(a.rgb[i] - b.rgb[i]);
  return sum / static_cast<double>(a.rgb.size());
}

using test::Captured;

class PrintEndToEndTest : public testing::VirtualClockTest {
 protected:
  fs::path writePicture(const Image& img, const std::string& name) {
    fs::path path = root_.path() / name;
    std::string error;
    EXPECT_TRUE(savePng(path.string(), img, error)) << error;
    return path;
  }
  PrintOptions parse(std::vector<std::string> args) {
    args.insert(args.end(), {"--output", (root_.path() / "prints").string()});
    PrintOptions o;
    std::string error;
    EXPECT_TRUE(parsePrintOptions(args, o, error)) << error;
    return o;
  }
};

// The dye model moves colors by about 13 on this picture; a turn, a mirror
// or swapped channels by 74 or more.
constexpr double kTolerance = 30.0;

TEST_F(PrintEndToEndTest, PrintResemblesThePictureAsPlaced) {
  struct Case {
    const char* name;
    int w, h;
    std::vector<std::string> args;
    int printW, printH;
    Expectation expect;
    bool fit;
  };
  const Case cases[] = {
      // A landscape picture on a landscape 4 x 6 page: written unturned.
      {"landscape 4x6", 300, 200, {}, 1844, 1240, {1844, 1240, false, false}, false},
      // The user's turn undoes the driver's own: the print comes out turned.
      {"landscape 4x6 rotated", 300, 200, {"--rotate-180"}, 1844, 1240, {1844, 1240, true, false}, false},
      // A portrait page is turned a quarter onto the head; fitted on white.
      {"portrait 4x6 fit", 200, 360, {"--fit"}, 1844, 1240, {1240, 1844, false, true}, true},
      // 6 x 8 portrait is the head's own orientation.
      {"portrait 6x8", 240, 300, {"--size", "6x8"}, 1844, 2434, {1844, 2434, false, false}, false},
  };
  int printNumber = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image picture = makeTestPicture(c.w, c.h);
    std::vector<std::string> args = c.args;
    args.push_back(writePicture(picture, std::string(c.name) + ".png").string());
    Captured out;
    ASSERT_EQ(printPictures(parse(args), out.console()), kExitOk) << out.error;

    auto print = printer::readPng(root_.path() / "prints" / ("print_000" + std::to_string(++printNumber) + ".png"));
    ASSERT_TRUE(print);
    ASSERT_EQ(print->width, static_cast<uint32_t>(c.printW));
    ASSERT_EQ(print->height, static_cast<uint32_t>(c.printH));
    Placement place = placePicture(c.w, c.h, c.expect.pageW, c.expect.pageH, c.fit);
    Grid got = downscalePrint(*print);
    double right = meanDifference(got, expectedGrid(picture, place, c.expect, c.printW, c.printH));
    EXPECT_LT(right, kTolerance);

    Expectation unturned = c.expect;
    unturned.rotate180 = !unturned.rotate180;
    Expectation mirrored = c.expect;
    mirrored.mirror = true;
    Expectation swapped = c.expect;
    swapped.swapChannels = true;
    for (const Expectation* wrong : {&unturned, &mirrored, &swapped}) {
      EXPECT_GT(meanDifference(got, expectedGrid(picture, place, *wrong, c.printW, c.printH)), 2 * kTolerance)
          << "right answer differs by " << right;
    }
  }
}

TEST_F(PrintEndToEndTest, PrinterNotReadyLongerThanTheLimitGivesTheJobUp) {
  fs::path file = writePicture(makeTestPicture(60, 40), "photo.png");
  PrintHooks hooks;
  hooks.printerStarted = [](printer::EmulatedPrinter& p) { p.raiseError(printer::PrinterError::CoverOpen); };
  Captured out;
  uint64_t start = os::tickCount64();
  EXPECT_EQ(printPictures(parse({"--ready-timeout", "5", file.string()}), out.console(), hooks), kExitFailed);
  uint64_t waited = os::tickCount64() - start;
  EXPECT_NE(out.error.find("not ready for more than 5 s (cover open)"), std::string::npos) << out.error;
  EXPECT_TRUE(out.saw("printer status: cover open"));
  EXPECT_GE(waited, 5000u);
  EXPECT_LT(waited, 15000u);
  EXPECT_FALSE(fs::exists(root_.path() / "prints" / "print_0001.png"));
}

}  // namespace
}  // namespace q7310::app
