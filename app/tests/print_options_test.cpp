// The print command's options: what is accepted, what is refused with which
// sentence, and where every choice lands in the print settings record.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/print_options.h"
#include "common/settings/form_table.h"
#include "testing/temp_root.h"

namespace q7310::app {
namespace {

namespace fs = std::filesystem;
using settings::PrintSettings;

// Parses args and records a test failure carrying the parser's sentence if they are refused, but
// still returns whatever options the parser left, so a caller's later checks run on a possibly
// partial record.
PrintOptions parsed(std::vector<std::string> args) {
  PrintOptions o;
  std::string error;
  EXPECT_TRUE(parsePrintOptions(args, o, error)) << error;
  return o;
}

// Each case is checked only for refusal and for its sentence appearing somewhere in the error, so
// a case may give a fragment such as "from 1 to 9999" rather than the whole message.
TEST(PrintOptionsTest, BadCommandLinesAreRefusedWithASentence) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // The last group covers lp-style short options: -s is silent (so it clashes with --verbose), -h
  // is not help, -d is a port and -o takes name=value pairs.
  const Case cases[] = {
      {{"--frobnicate", "a.jpg"}, "unknown option '--frobnicate'"},
      {{"-x", "a.jpg"}, "unknown option '-x'"},
      {{"a.jpg", "--copies"}, "the option --copies needs a value (N)"},
      {{"--copies", "0", "a.jpg"}, "--copies: '0' is not a number of copies from 1 to 9999"},
      {{"--copies", "10000", "a.jpg"}, "from 1 to 9999"},
      {{"--copies", "3x", "a.jpg"}, "'3x' is not a number"},
      {{"--size", "5x7", "a.jpg"}, "--size: '5x7' is not a print size (2x6, 4x6, 4x6-split or 6x8)"},
      {{"--size", "6x8", "--ribbon", "4x6", "a.jpg"}, "the 6 x 8 print size needs the 6 x 8 ribbon"},
      {{"--scaling", "79", "a.jpg"}, "from 80 to 120"},
      {{"--gamma", "4.01", "a.jpg"}, "'4.01' is not a number from 0.00 to 4.00"},
      {{"--brightness", "-101", "a.jpg"}, "from -100 to 100"},
      {{"--sharpen-amount", "24", "a.jpg"}, "from 25 to 325"},
      {{"--intent", "saturation", "--icm", "disabled", "a.jpg"}, "--intent has no meaning with --icm disabled"},
      {{"--icm", "windows", "--intent", "perceptual", "a.jpg"}, "not an intent of the system's color matching"},
      {{"--intent", "pictures", "a.jpg"}, "not an intent of the printer's color matching"},
      {{"--fit=yes", "a.jpg"}, "the option --fit takes no value"},
      {{"--ready-timeout", "0", "a.jpg"}, "from 1 to 86400"},
      {{"--printer-port", "1000", "a.jpg"}, "from 1 to 999"},
      {{"--color-file", "/nonexistent/x.scc", "a.jpg"}, "the color file /nonexistent/x.scc cannot be opened"},
      {{"--copies", "2"}, "no picture to print"},
      // lp's short options mean what they mean to lp.
      {{"-s", "--verbose", "a.jpg"}, "--quiet and --verbose exclude each other"},
      {{"--preview", "--dry-run", "a.jpg"}, "--preview and --dry-run exclude each other"},
      {{"-h", "a.jpg"}, "unknown option '-h'"},
      {{"-d", "0", "a.jpg"}, "--printer-port: '0' is not a USB port number"},
      {{"-o", "media=5x7", "a.jpg"}, "media '5x7' is not a size of this printer (4x6, 6x8, 2x6 or 4x6-split)"},
      {{"-o", "media", "a.jpg"}, "'media' needs a value"},
      {{"-o", "orientation-requested=7", "a.jpg"}, "orientation-requested '7' is not 3 (portrait)"},
      {{"-o", "print-color-mode=sepia", "a.jpg"}, "not color or monochrome"},
      {{"-o", "print-quality=6", "a.jpg"}, "print-quality '6' is not 3 (draft), 4 (normal) or 5 (high)"},
      {{"-o", "copies=0", "a.jpg"}, "copies: '0' is not a number of copies"},
      {{"-o", "mirror=maybe", "a.jpg"}, "mirror takes no value"},
      {{"-o", "number-up=2", "a.jpg"}, "'number-up' is not an lp option this printer takes"},
  };
  // A fresh PrintOptions and error string per case keep one refusal from leaking into the next.
  for (const Case& c : cases) {
    // Every case has at least one argument, so args[0] exists; the second is added only when
    // present.
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    PrintOptions o;
    std::string error;
    EXPECT_FALSE(parsePrintOptions(c.args, o, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// Shows the --copies=3 form, a case-insensitive orientation word, and "--" ending option parsing
// so "--odd-name.jpg" is a file; gamma 1.8 is stored in hundredths as 180, 2x6 is form row 0 and
// the 4x6 ribbon is type 0.
TEST(PrintOptionsTest, GoodCommandLinesLandInTheOptions) {
  PrintOptions o = parsed({"--size", "2x6", "--copies=3", "--orientation", "LANDSCAPE", "--glossy", "--ribbon", "4x6",
                           "--fine", "--gamma", "1.8", "--", "--odd-name.jpg", "b.png"});
  EXPECT_EQ(o.formRow, 0);
  EXPECT_EQ(o.copies, 3);
  EXPECT_EQ(o.orientation, Orientation::Landscape);
  EXPECT_TRUE(o.glossy);
  EXPECT_EQ(o.ribbonType, 0);
  EXPECT_TRUE(o.fine);
  EXPECT_EQ(o.color.gamma, 180);
  EXPECT_EQ(o.files, (std::vector<std::string>{"--odd-name.jpg", "b.png"}));

  // With only a file, the size is row 1 (4 x 6), orientation is automatic and no ribbon is set.
  PrintOptions d = parsed({"a.jpg"});
  EXPECT_EQ(d.formRow, 1);
  EXPECT_EQ(d.orientation, Orientation::Auto);
  EXPECT_EQ(d.ribbonType, std::nullopt);  // what the printer holds
  EXPECT_EQ(d.icm, IcmMethod::Printer);
  EXPECT_EQ(d.icmIntent, 0);
  EXPECT_FALSE(d.fit);
  EXPECT_EQ(d.color.sharpen, 0);
  EXPECT_EQ(d.color.amount, 175);

  // The default intent depends on the matching chosen: 2 under --icm windows, 4 for "match" there,
  // and the printer's "saturation" also gives 2.
  EXPECT_EQ(parsed({"--icm", "windows", "a.jpg"}).icmIntent, 2);
  EXPECT_EQ(parsed({"--icm", "windows", "--intent", "match", "a.jpg"}).icmIntent, 4);
  EXPECT_EQ(parsed({"--intent", "saturation", "a.jpg"}).icmIntent, 2);
  // Giving a sharpen radius alone turns sharpening on.
  EXPECT_EQ(parsed({"--sharpen-radius", "5", "a.jpg"}).color.sharpen, 1);

  // --help and --version succeed with no picture; the same record is reused for both calls.
  PrintOptions help;
  std::string error;
  EXPECT_TRUE(parsePrintOptions({"--help"}, help, error));
  EXPECT_TRUE(help.help);
  EXPECT_TRUE(parsePrintOptions({"--version"}, help, error));
  EXPECT_TRUE(help.version);
}

// lp's options as CUPS users type them land where the long options do.
TEST(PrintOptionsTest, LpOptionsLandWhereTheLongOnesDo) {
  struct Case {
    std::vector<std::string> args;
    std::function<void(const PrintOptions&)> check;
  };
  // Each case checks one field; 311 adds the picture, so no case lists a file.
  const Case cases[] = {
      {{"-o", "media=6x8"}, [](const PrintOptions& o) { EXPECT_EQ(o.formRow, 3); }},
      {{"-omedia=2x6"}, [](const PrintOptions& o) { EXPECT_EQ(o.formRow, 0); }},
      {{"-o", "orientation-requested=4"}, [](const PrintOptions& o) {
         EXPECT_EQ(o.orientation, Orientation::Landscape);
         EXPECT_FALSE(o.rotate180);
       }},
      {{"-o", "orientation-requested=6"}, [](const PrintOptions& o) {
         EXPECT_EQ(o.orientation, Orientation::Portrait);
         EXPECT_TRUE(o.rotate180);
       }},
      {{"-o", "landscape"}, [](const PrintOptions& o) { EXPECT_EQ(o.orientation, Orientation::Landscape); }},
      {{"-o", "print-color-mode=monochrome"}, [](const PrintOptions& o) { EXPECT_TRUE(o.grayscale); }},
      {{"-o", "print-quality=5"}, [](const PrintOptions& o) { EXPECT_TRUE(o.fine); }},
      {{"--fine", "-o", "print-quality=4"}, [](const PrintOptions& o) { EXPECT_FALSE(o.fine); }},
      {{"-o", "fit-to-page"}, [](const PrintOptions& o) { EXPECT_TRUE(o.fit); }},
      {{"-o", "mirror"}, [](const PrintOptions& o) { EXPECT_TRUE(o.mirror); }},
      {{"-o", "copies=4", "-n", "2"}, [](const PrintOptions& o) { EXPECT_EQ(o.copies, 2); }},
      {{"-n3"}, [](const PrintOptions& o) { EXPECT_EQ(o.copies, 3); }},
      {{"-d", "7"}, [](const PrintOptions& o) { EXPECT_EQ(o.printerPort, 7); }},
      {{"-d", "Q7310_012"}, [](const PrintOptions& o) { EXPECT_EQ(o.printerPort, 12); }},
      {{"-t", "Holiday"}, [](const PrintOptions& o) { EXPECT_EQ(o.title, "Holiday"); }},
      {{"-s"}, [](const PrintOptions& o) { EXPECT_TRUE(o.quiet); }},  // lp's silent
  };
  // args is a copy because the case table is const and the picture must be appended.
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    args.push_back("a.jpg");
    c.check(parsed(args));
  }
}

// The check is a substring search, so an option whose name is a prefix of another (--scaling,
// --sharpen) is found even if only the longer one is listed.
TEST(PrintOptionsTest, HelpListsEveryOption) {
  std::string help = printHelp();
  for (const char* name : {"--size", "--orientation", "--copies", "--finish", "--ribbon", "--fine", "--rotate-180",
                           "--mirror", "--scaling", "--scaling-method", "--fit", "--icm", "--intent", "--color-mode",
                           "--color-file", "--brightness", "--contrast", "--saturation", "--gamma", "--cyan-red",
                           "--magenta-green", "--yellow-blue", "--sharpen", "--printer-port", "--output",
                           "--ready-timeout"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

// Every option lands in its own field of the record, and the record passes
// the settings module's validation unchanged in what the user chose.
TEST(PrintOptionsTest, EachOptionLandsInItsRecordField) {
  struct Case {
    std::vector<std::string> args;
    std::function<void(const PrintSettings&)> check;
  };
  using namespace settings;
  // Each case's record goes through validatedSettings before its check, so the expectations
  // describe what survives validation.
  const Case cases[] = {
      {{"--size", "6x8"}, [](const PrintSettings& s) {
         // The 6x8 size sets both the paper size code 259 and the form name.
         EXPECT_EQ(s.dm.dmPaperSize, 259);
         EXPECT_EQ(std::u16string_view(s.dm.dmFormName), u"6 x 8 in (152 x 203 mm)");
       }},
      {{"--size", "4x6-split"}, [](const PrintSettings& s) { EXPECT_EQ(s.dm.dmPaperSize, 258); }},
      {{"--size", "2x6"}, [](const PrintSettings& s) { EXPECT_EQ(s.dm.dmPaperSize, 256); }},
      {{"--copies", "12"}, [](const PrintSettings& s) { EXPECT_EQ(s.dm.dmCopies, 12); }},
      {{"--glossy"}, [](const PrintSettings& s) { EXPECT_EQ(s.priv.printFinish, 1u); }},
      {{}, [](const PrintSettings& s) {
         EXPECT_EQ(s.priv.printFinish, 2u);
         EXPECT_EQ(s.priv.RibbonType, 1);
         EXPECT_EQ(s.priv.rotate180, 0);
         EXPECT_EQ(s.dm.dmICMMethod, kIcmMethodDevice);
         EXPECT_EQ(s.priv.driverIcm, 4);
         EXPECT_EQ(s.priv.scaling, 100);
       }},
      {{"--ribbon", "4x6"}, [](const PrintSettings& s) { EXPECT_EQ(s.priv.RibbonType, 0); }},
      {{"--ribbon", "6x8"}, [](const PrintSettings& s) { EXPECT_EQ(s.priv.RibbonType, 1); }},
      {{"--fine"}, [](const PrintSettings& s) { EXPECT_EQ(s.priv.printMode, 1u); }},
      {{"--rotate-180"}, [](const PrintSettings& s) { EXPECT_EQ(s.priv.rotate180, 1); }},
      {{"--mirror"}, [](const PrintSettings& s) { EXPECT_EQ(s.priv.mirror, 1); }},
      {{"--scaling", "115"}, [](const PrintSettings& s) {
         // The user's scaling lives in the private part; the public dmScale stays at 100.
         EXPECT_EQ(s.priv.scaling, 115);
         EXPECT_EQ(s.dm.dmScale, 100);
       }},
      {{"--scaling-method", "windows"}, [](const PrintSettings& s) { EXPECT_EQ(s.priv.resampling, 1); }},
      {{"--icm", "disabled"}, [](const PrintSettings& s) {
         // Disabling color matching keeps the device method in the public part and sets driverIcm
         // to 1.
         EXPECT_EQ(s.dm.dmICMMethod, kIcmMethodDevice);
         EXPECT_EQ(s.priv.driverIcm, 1);
       }},
      {{"--icm", "windows", "--intent", "proof"}, [](const PrintSettings& s) {
         // System matching switches dmICMMethod and also sets driverIcm to 1; "proof" is intent 3
         // (and "relative" is 1).
         EXPECT_EQ(s.dm.dmICMMethod, kIcmMethodSystem);
         EXPECT_EQ(s.priv.driverIcm, 1);
         EXPECT_EQ(s.dm.dmICMIntent, 3u);
       }},
      {{"--intent", "relative"}, [](const PrintSettings& s) { EXPECT_EQ(s.dm.dmICMIntent, 1u); }},
      {{"--grayscale"}, [](const PrintSettings& s) { EXPECT_EQ(s.priv.colorMode, 1); }},
      {{"--brightness", "-20", "--contrast", "30", "--saturation", "40", "--gamma", "2.2", "--cyan-red", "5",
        "--magenta-green", "-6", "--yellow-blue", "7"},
       [](const PrintSettings& s) {
         EXPECT_EQ(s.priv.brightness, -20);
         EXPECT_EQ(s.priv.contrast, 30);
         EXPECT_EQ(s.priv.saturation, 40);
         // Gamma 2.2 lands as 220, in hundredths as on the command line.
         EXPECT_EQ(s.priv.gamma, 220);
         EXPECT_EQ(s.priv.cyanRed, 5);
         EXPECT_EQ(s.priv.magentaGreen, -6);
         EXPECT_EQ(s.priv.yellowBlue, 7);
         // Color values alone leave sharpening off.
         EXPECT_EQ(s.priv.sharpen, 0);
       }},
      {{"--sharpen", "--sharpen-amount", "300", "--sharpen-radius", "3", "--sharpen-threshold", "9"},
       [](const PrintSettings& s) {
         EXPECT_EQ(s.priv.sharpen, 1);
         EXPECT_EQ(s.priv.sharpenAmount, 300);
         EXPECT_EQ(s.priv.sharpenRadius, 3);
         EXPECT_EQ(s.priv.sharpenThreshold, 9);
       }},
  };
  // With false as the second argument every record has orientation 1; 407 shows that true gives 2
  // and sets the orientation bit in dmFields.
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    SCOPED_TRACE(args.empty() ? "defaults" : args[0]);
    args.push_back("a.jpg");
    PrintSettings requested = settingsFor(parsed(args), false);
    std::string error;
    // The validated copy, not the requested one, is checked, and it must exist or the case stops.
    auto valid = validatedSettings(requested, error);
    ASSERT_TRUE(valid) << error;
    c.check(*valid);
    EXPECT_EQ(valid->dm.dmOrientation, 1);
  }
  PrintSettings landscape = settingsFor(parsed({"a.jpg"}), true);
  EXPECT_EQ(landscape.dm.dmOrientation, 2);
  EXPECT_NE(landscape.dm.dmFields & settings::kDmOrientation, 0u);
}

// validatedSettings fails when the settings module would change a value, and names the part that
// changed: copies in the public part, anything in the private part as the driver's own settings.
TEST(PrintOptionsTest, ValidationNamesWhatItRefused) {
  PrintSettings s = settingsFor(parsed({"a.jpg"}), false);
  s.dm.dmCopies = 0;  // the settings module makes this 1
  std::string error;
  EXPECT_FALSE(validatedSettings(s, error));
  EXPECT_EQ(error, "the printer's settings refused the number of copies");

  // The record is rebuilt so only the finish is out of range in the second check.
  s = settingsFor(parsed({"a.jpg"}), false);
  s.priv.printFinish = 7;  // forced to matte
  EXPECT_FALSE(validatedSettings(s, error));
  EXPECT_EQ(error, "the printer's settings refused the driver's own settings");
}

class ColorFileTest : public testing::RootTest {
 protected:
  // Always writes to the same colors.scc path, replacing the previous bytes; 482 and 497 rely on
  // that path holding the last file written.
  fs::path write(const std::vector<uint8_t>& bytes) {
    fs::path p = root_.path() / "colors.scc";
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }
};

// Values from the file come back, and --contrast given before --color-file still overrides the
// file's contrast.
TEST_F(ColorFileTest, SavedSettingsComeBackAndOptionsOverrideThem) {
  rgb::ColorSettings c = defaultColorSettings();
  c.brightness = 12;
  c.gamma = 150;
  c.yellowBlue = -30;
  c.sharpen = 0;
  fs::path file = write(colorFileBytes(c));
  PrintOptions o = parsed({"--contrast", "9", "--color-file", file.string(), "a.jpg"});
  EXPECT_EQ(o.color.brightness, 12);
  EXPECT_EQ(o.color.gamma, 150);
  EXPECT_EQ(o.color.yellowBlue, -30);
  EXPECT_EQ(o.color.sharpen, 0);
  EXPECT_EQ(o.color.contrast, 9);  // given on the line, whatever the order
}

// Only a color settings file is taken: 52 bytes, size word 52, version word
// 0x10000; values out of range are limited and said so.
TEST_F(ColorFileTest, AnythingButAColorSettingsFileIsRefusedAndClampedValuesAreNamed) {
  // A valid file made from the defaults is the base that the bad cases alter one byte or length at
  // a time.
  std::vector<uint8_t> good = colorFileBytes(defaultColorSettings());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  // One extra byte gives a 53-byte file, refused with its own "longer" sentence rather than the
  // byte count.
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  // Setting byte 4 to 2 turns the version word 0x10000 into 0x10002, so the version word starts at
  // byte 4 with its low byte first; byte 0 likewise holds the low byte of the size word.
  std::vector<uint8_t> badVersion = good;
  badVersion[4] = 2;
  std::vector<uint8_t> badSize = good;
  badSize[0] = 51;
  const Case cases[] = {
      {"five bytes", {1, 2, 3, 4, 5}, "is not a color settings file (it has 5 bytes, not 52 bytes)"},
      {"empty", {}, "it has 0 bytes, not 52 bytes"},
      {"a JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'}, "it has 10 bytes"},
      {"longer", longer, "it is longer than 52 bytes"},
      {"version", badVersion, "version word 0x10002; a color settings file has 52 and 0x10000"},
      {"size", badSize, "size word 51"},
  };
  // Each case is refused both by loadColorFile directly and by the command line reading the same
  // path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rgb::ColorSettings out{};
    std::vector<std::string> notes;
    std::string error;
    EXPECT_FALSE(loadColorFile(write(c.bytes), out, notes, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    // The command line refuses it the same way.
    PrintOptions o;
    EXPECT_FALSE(parsePrintOptions({"--color-file", (root_.path() / "colors.scc").string(), "a.jpg"}, o, error));
  }

  // Out-of-range values do not refuse the file: loading succeeds, each value is clamped to its
  // range, and one note per clamped value is returned in field order, sharpen amount before
  // brightness.
  rgb::ColorSettings wild = defaultColorSettings();
  wild.amount = 1000;
  wild.brightness = -300;
  rgb::ColorSettings out{};
  std::vector<std::string> notes;
  std::string error;
  ASSERT_TRUE(loadColorFile(write(colorFileBytes(wild)), out, notes, error)) << error;
  EXPECT_EQ(out.amount, 325);
  EXPECT_EQ(out.brightness, -100);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "the color file's sharpen amount 1000 is outside 25 to 325 and was limited to 325",
                       "the color file's brightness -300 is outside -100 to 100 and was limited to -100"}));
  // The command line keeps the same two notes in its options.
  PrintOptions o = parsed({"--color-file", (root_.path() / "colors.scc").string(), "a.jpg"});
  EXPECT_EQ(o.notes.size(), 2u);
}

}  // namespace
}  // namespace q7310::app
