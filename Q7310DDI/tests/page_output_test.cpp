/*
 * Checks the page stream the driver writes. It covers the orientation of each print size, the
 * optimisation steps asked of the color and image module, the per-page log lines and the header
 * values. It also covers how 4 x 6 pages on a 6 x 8 ribbon are held, paired, copied side by side
 * and flushed, and how settings changes between pages affect pairing. The rest covers placing a
 * page of a form with margins and how choosePageRow picks rows. Most tests print through the
 * fixture and read the spooled job back. PageOutputTest prints pages that each carry their own
 * colored dot and settings record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Q7310DDI/page_output.h"
#include "Q7310DDI/printer_device.h"
#include "Q7310DDI/tests/driver_fixture.h"
#include "platform/spooler/forms.h"

namespace q7310::ddi {
namespace {

using test::DriverTest;
using test::WrittenJob;
using test::WrittenPage;

// Colors as page.rgb reads them, in 0xRRGGBB form, unlike the 0x00BBGGRR colors that fillRect
// takes.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kWhite = 0xFFFFFF;

TEST_F(DriverTest, PagesAreTurnedIntoThePrintersOrientation) {
  struct Case {
    int paperSize, orientation;
    uint32_t width, height, mediaSize;
    uint32_t dotX, dotY;  // where the surface's top-left pixel lands
  } cases[] = {
      {259, 1, 1844, 2434, 6, 0, 0},     // 6 x 8 portrait: as drawn
      {257, 1, 1844, 1240, 0, 0, 1239},  // 4 x 6 portrait: a quarter turn to the left
      {257, 2, 1844, 1240, 0, 0, 0},     // 4 x 6 landscape: as drawn
      {256, 1, 1844, 634, 7, 0, 633},
  };
  // For 4 x 6 portrait and the 256 form the page is turned, so surface column 0 lands on the last
  // output row: 1240 - 1 = 1239 and 634 - 1 = 633.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.paperSize << "/" << c.orientation);
    auto dc = open(formSettings(c.paperSize, c.orientation));
    ASSERT_NE(dc, nullptr);
    WrittenJob job = printPages(*dc, 1);
    ASSERT_EQ(job.pages.size(), 1u);
    const WrittenPage& page = job.pages[0];
    EXPECT_EQ(page.header.width, c.width);
    EXPECT_EQ(page.header.height, c.height);
    EXPECT_EQ(page.header.mediaSizeCode, c.mediaSize);
    EXPECT_EQ(page.header.printMethod, 0u);
    EXPECT_EQ(page.header.copies, 1u);
    EXPECT_EQ(page.end, jobstream::kPageEndSignature);
    EXPECT_EQ(page.rgb(c.dotX, c.dotY), kRed);  // channels in red, green, blue order
    // The pixel beside the dot is white, so the red pixel sits exactly where expected.
    EXPECT_EQ(page.rgb(c.dotX + 1, c.dotY), kWhite);
    // A leftover of 0 means the stream ends right after the last page end, so each header's size
    // matched its pixels.
    EXPECT_EQ(job.leftover, 0u);
  }
}

// What the driver asks of the color and image module, read from that
// module's own log: nothing at all when the settings leave the page alone.
TEST_F(DriverTest, TheOptimisationIsAskedForWhatTheSettingsSay) {
  using Set = void (*)(settings::PrintSettings&);
  struct Case {
    const char* what;
    Set set;
    // Every "Optimize -->" line, and the intent. Once the page is optimised
    // the gamma of no change (100) is applied too.
    std::vector<std::string> lines;
  } cases[] = {
      {"settings that change nothing: skipped", [](settings::PrintSettings&) {}, {}},
      {"no turn asked for: the driver's own turn",
       [](settings::PrintSettings& s) { s.priv.rotate180 = 0; },
       {"Optimize --> Rotating output.", "Optimize --> Gamma correcting output (100)."}},
      {"device matching",
       [](settings::PrintSettings& s) {
         // Device matching with a driverIcm other than 1 turns ICM on, and intent 2 passes through
         // unchanged.
         s.dm.dmICMMethod = settings::kIcmMethodDevice;
         s.priv.driverIcm = 4;
         s.dm.dmICMIntent = 2;
       },
       {"Optimize --> Gamma correcting output (100).", "Optimize --> ICM.", "ICM Intent: 2"}},
      {"device matching with an intent the module does not know",
       [](settings::PrintSettings& s) {
         s.dm.dmICMMethod = settings::kIcmMethodDevice;
         s.priv.driverIcm = 4;
         // Intent 3 is above 2, so it reaches the module as 0.
         s.dm.dmICMIntent = 3;
       },
       {"Optimize --> Gamma correcting output (100).", "Optimize --> ICM.", "ICM Intent: 0"}},
      {"matching left to the system", [](settings::PrintSettings& s) { s.dm.dmICMMethod = settings::kIcmMethodSystem; },
       {}},
      {"gamma, grayscale and mirror",
       [](settings::PrintSettings& s) {
         // Gamma 120 alone already breaks the skip.
         s.priv.gamma = 120;
         s.priv.colorMode = 1;
         s.priv.mirror = 1;
       },
       {"Optimize --> Mirroring output.", "Optimize --> Gamma correcting output (120).", "Optimize --> Grayscale."}},
      {"scaling with the gamma of no change",
       [](settings::PrintSettings& s) { s.priv.scaling = 110; },
       {"Optimize --> Gamma correcting output (100).", "Optimize --> Scaling output."}},
      {"corrections",
       [](settings::PrintSettings& s) {
         s.priv.brightness = 5;
         s.priv.saturation = -10;
         s.priv.yellowBlue = 7;
         s.priv.sharpen = 1;
         s.priv.sharpenAmount = 100;
         s.priv.sharpenRadius = 2;
         s.priv.sharpenThreshold = 3;
       },
       {"Optimize --> Gamma correcting output (100).", "Optimize --> Contrast (0).", "Optimize --> Brightness (5).",
        "Optimize --> Saturation (-10).", "Optimize --> Sharpening output (100, 2, 3 )."}},
  };
  // formSettings(259) is at every no-change value, so the first case asks for nothing. The other
  // cases break the skip with rotate180 0 or scaling 110, which no longer equals gamma 100. System
  // matching leaves icm at 0 and changes nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings::PrintSettings s = formSettings(259);
    c.set(s);
    // Only what the module logs during this case is examined.
    const size_t before = root_.debugLog("q7310rgb.log").size();
    auto dc = open(s);
    ASSERT_NE(dc, nullptr);
    WrittenJob job = printPages(*dc, 1);
    ASSERT_EQ(job.pages.size(), 1u);
    const std::string added = root_.debugLog("q7310rgb.log").substr(before);
    size_t optimizeLines = 0;
    for (size_t at = added.find("Optimize -->"); at != std::string::npos; at = added.find("Optimize -->", at + 1)) {
      ++optimizeLines;
    }
    size_t expectedOptimizeLines = 0;
    for (const std::string& line : c.lines) {
      EXPECT_NE(added.find(" " + line + "\n"), std::string::npos) << line << "\n" << added;
      if (line.rfind("Optimize -->", 0) == 0) ++expectedOptimizeLines;
    }
    // The counts must be equal, so no step beyond the listed ones is asked for.
    EXPECT_EQ(optimizeLines, expectedOptimizeLines) << added;
  }
}

TEST_F(DriverTest, EachPageLogsItsFormImageRibbonAndPrintMode) {
  auto dc = open(formSettings(257, 2));
  ASSERT_NE(dc, nullptr);
  printPages(*dc, 1);
  const std::string log = root_.debugLog("q7310ddi.log");
  // A 4 x 6 landscape page on ribbon 0: row 1, an 1844 x 1240 surface needing no turn, Single mode
  // (0) and nothing flushed.
  for (const char* line : {"FORM INDEX:  1", "FORM NAME:   4 x 6 in (102 x 152 mm) [Landscape]",
                           "IMAGE SIZE:  1844 x 1240", "RIBBON TYPE: [0] 4 x 6", "PRINT MODE:  0",
                           "PRINT CACHE: 0"}) {
    EXPECT_NE(log.find(std::string(" :: ") + line + "\n"), std::string::npos) << line << "\n" << log;
  }
}

TEST_F(DriverTest, PageHeaderCarriesThePrivateValues) {
  settings::PrintSettings s = formSettings(258);
  s.priv.printMode = 1;
  s.priv.printFinish = 1;
  s.priv.headerWordA = 0x11223344;
  s.priv.headerWordB = 0x55667788;
  // 0x12345 exercises the 16-bit mask, so the header carries 0x2345.
  s.priv.gamma = 0x12345;
  s.priv.scaling = 0x12345;  // keeps the page unoptimised: gamma equals scaling
  auto dc = open(s);
  ASSERT_NE(dc, nullptr);
  WrittenJob job = printPages(*dc, 1);
  ASSERT_EQ(job.pages.size(), 1u);
  const jobstream::PageHeader& h = job.pages[0].header;
  // Paper 258 is row 2, with the split print method and media code 0.
  EXPECT_EQ(h.printMethod, jobstream::kPrintMethodSplit);
  EXPECT_EQ(h.mediaSizeCode, 0u);
  EXPECT_EQ(h.printQuality, 1u);
  EXPECT_EQ(h.laminate, 1u);
  EXPECT_EQ(h.headerWordA, 0x11223344u);
  // Only the low 16 bits of headerWordB survive, so 0x55667788 gives 0x7788.
  EXPECT_EQ(h.headerWordB, 0x7788u);
  EXPECT_EQ(h.gamma, 0x2345u);
  // The kernel comes from the settings' defaults. A negative entry such as -50 is written as its
  // 32-bit two's complement.
  EXPECT_EQ(h.emphasisKernel[4], 300u);
  EXPECT_EQ(h.emphasisKernel[1], static_cast<uint32_t>(-50));
}

TEST_F(DriverTest, FourBySixPagesArePairedOnASixByEightRibbon) {
  auto dc = open(formSettings(257, 1, 1));
  ASSERT_NE(dc, nullptr);
  // Three 4 x 6 pages: the first is held and the second pairs with it. The third is held and comes
  // out alone at the end.
  WrittenJob job = printPages(*dc, 3);
  ASSERT_EQ(job.pages.size(), 2u);
  const WrittenPage& combined = job.pages[0];
  EXPECT_EQ(combined.header.printMethod, jobstream::kPrintMethodCombo);
  EXPECT_EQ(combined.header.mediaSizeCode, 0u);
  EXPECT_EQ(combined.header.width, 1844u);
  EXPECT_EQ(combined.header.height, 2492u);
  EXPECT_EQ(combined.header.copies, 1u);
  // Rows 0 to 1239 are the held page, 1240 to 1251 the white rows, and 1252 to 2491 the second
  // page. Each page's turned dot sits on the last row of its half.
  EXPECT_EQ(combined.rgb(0, 1239), kRed);         // the held page
  EXPECT_EQ(combined.rgb(0, 1240), kWhite);       // the 12 white rows
  EXPECT_EQ(combined.rgb(0, 1240 + 12 + 1239), kRed);  // the second page
  const WrittenPage& single = job.pages[1];  // the third page, flushed at the end
  EXPECT_EQ(single.header.printMethod, 0u);
  EXPECT_EQ(single.header.height, 1240u);
  EXPECT_EQ(single.rgb(0, 1239), kRed);
  EXPECT_NE(root_.debugLog("q7310ddi.log").find("PRINT CACHE: END DOC"), std::string::npos);
}

TEST_F(DriverTest, CopiesOfA4x6PageOnASixByEightRibbonGoSideBySide) {
  struct Case {
    int copies;
    uint32_t combinedCopies;
    bool extraSingle;
  } cases[] = {{3, 1, true}, {4, 2, false}, {2, 1, false}};
  // copies / 2 shared sheets, plus one single page when copies is odd: 3 gives 1 sheet and a
  // single, 4 gives 2 sheets, and 2 gives 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copies);
    auto dc = open(formSettings(257, 1, 1, c.copies));
    ASSERT_NE(dc, nullptr);
    WrittenJob job = printPages(*dc, 1);
    ASSERT_EQ(job.pages.size(), c.extraSingle ? 2u : 1u);
    EXPECT_EQ(job.pages[0].header.printMethod, jobstream::kPrintMethodCombo);
    EXPECT_EQ(job.pages[0].header.copies, c.combinedCopies);
    EXPECT_EQ(job.pages[0].rgb(0, 1239), kRed);
    // Row 2491 is the last row of the second half, which holds the same page's dot.
    EXPECT_EQ(job.pages[0].rgb(0, 2491), kRed);
    if (c.extraSingle) {
      EXPECT_EQ(job.pages[1].header.copies, 1u);
      EXPECT_EQ(job.pages[1].header.height, 1240u);
    }
  }
}

TEST_F(DriverTest, ASixByEightPageFlushesTheHeldPageFirst) {
  auto dc = open(formSettings(257, 1, 1));
  ASSERT_NE(dc, nullptr);
  ASSERT_TRUE(dc->startDoc("mixed"));
  uint32_t jobId = dc->jobId();
  ASSERT_TRUE(dc->startPage());
  ASSERT_TRUE(dc->endPage());  // held
  // A 6 x 8 page arrives after a held 4 x 6 page, so the held page is flushed alone before it.
  ASSERT_TRUE(dc->resetDc(settings::bytesOf(formSettings(259, 1, 1))));
  ASSERT_TRUE(dc->startPage());
  ASSERT_TRUE(dc->endPage());
  ASSERT_TRUE(dc->endDoc());
  WrittenJob job = stream(jobId);
  ASSERT_EQ(job.pages.size(), 2u);
  EXPECT_EQ(job.pages[0].header.height, 1240u);
  EXPECT_EQ(job.pages[0].header.copies, 1u);
  EXPECT_EQ(job.pages[1].header.height, 2434u);
  // The flush log line names row 1.
  EXPECT_NE(root_.debugLog("q7310ddi.log").find("PRINT CACHE: [1][FULL][EMPTY]"), std::string::npos);
}

class PageOutputTest : public DriverTest {
 protected:
  // Pages of one document, each with a dot of its own color in the top-left
  // corner, under the settings given per page (a new record: ResetDC).
  WrittenJob printDots(gdi::PrinterDc& dc, const std::vector<std::pair<uint32_t, settings::PrintSettings>>& pages) {
    EXPECT_TRUE(dc.startDoc("dots"));
    const uint32_t job = dc.jobId();
    for (const auto& [bgr, s] : pages) {
      // resetDc comes before every page, the first included, so each page prints under its own
      // record.
      EXPECT_TRUE(dc.resetDc(settings::bytesOf(s)));
      EXPECT_TRUE(dc.startPage());
      EXPECT_TRUE(dc.fillRect({0, 0, 1, 1}, bgr));
      EXPECT_TRUE(dc.endPage());
    }
    EXPECT_TRUE(dc.endDoc());
    return stream(job);
  }
};

constexpr uint32_t kBlueBgr = 0x00FF0000;  // fillRect colors are 0x00BBGGRR
constexpr uint32_t kGreenBgr = 0x0000FF00;
constexpr uint32_t kRedBgr = 0x000000FF;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGreen = 0x00FF00;

TEST_F(PageOutputTest, TheHeldPageComesFirstInItsPairAndGoesAloneBeforeCopies) {
  const settings::PrintSettings one = formSettings(257, 1, 1);
  const settings::PrintSettings two = formSettings(257, 1, 1, 2);
  auto dc = open(one);
  ASSERT_NE(dc, nullptr);
  // Red is held and blue pairs with it. Green is held, then red asks for two copies.
  WrittenJob job = printDots(*dc, {{kRedBgr, one}, {kBlueBgr, one}, {kGreenBgr, one}, {kRedBgr, two}});
  ASSERT_EQ(job.pages.size(), 3u);
  // Red held, then paired with blue: red in the first half.
  EXPECT_EQ(job.pages[0].header.printMethod, jobstream::kPrintMethodCombo);
  EXPECT_EQ(job.pages[0].rgb(0, 1239), kRed);
  EXPECT_EQ(job.pages[0].rgb(0, 1240 + 12 + 1239), kBlue);
  // Green held; the next page wants two copies side by side, so green goes alone first.
  EXPECT_EQ(job.pages[1].header.printMethod, 0u);
  EXPECT_EQ(job.pages[1].header.height, 1240u);
  EXPECT_EQ(job.pages[1].rgb(0, 1239), kGreen);
  // The two copies of red share the last sheet, one in each half.
  EXPECT_EQ(job.pages[2].header.printMethod, jobstream::kPrintMethodCombo);
  EXPECT_EQ(job.pages[2].rgb(0, 1239), kRed);
  EXPECT_EQ(job.pages[2].rgb(0, 1240 + 12 + 1239), kRed);
}

TEST_F(PageOutputTest, OnlyPagesOfTheSameSettingsShareASheet) {
  settings::PrintSettings glossyFine = formSettings(257, 1, 1);
  glossyFine.priv.printFinish = 1;
  glossyFine.priv.printMode = 1;
  settings::PrintSettings matte = formSettings(257, 1, 1);
  matte.priv.printFinish = 2;
  matte.priv.printMode = 0;
  auto dc = open(glossyFine);
  ASSERT_NE(dc, nullptr);
  // Glossy fine is held. Matte blue differs in finish and quality, so glossy goes alone and blue
  // is held; green matches and pairs with it.
  WrittenJob job = printDots(*dc, {{kRedBgr, glossyFine}, {kBlueBgr, matte}, {kGreenBgr, matte}});
  // The glossy fine page goes alone with its own finish and quality; the two
  // matte pages share a sheet.
  ASSERT_EQ(job.pages.size(), 2u);
  EXPECT_EQ(job.pages[0].header.printMethod, 0u);
  // The flushed page keeps the finish and quality it was held with.
  EXPECT_EQ(job.pages[0].header.laminate, 1u);
  EXPECT_EQ(job.pages[0].header.printQuality, 1u);
  EXPECT_EQ(job.pages[0].rgb(0, 1239), kRed);
  EXPECT_EQ(job.pages[1].header.printMethod, jobstream::kPrintMethodCombo);
  EXPECT_EQ(job.pages[1].header.laminate, 2u);
  EXPECT_EQ(job.pages[1].header.printQuality, 0u);
  EXPECT_EQ(job.pages[1].rgb(0, 1239), kBlue);
  EXPECT_EQ(job.pages[1].rgb(0, 1240 + 12 + 1239), kGreen);

  // A page held under other settings and flushed at the end keeps its own.
  dc = open(glossyFine);
  ASSERT_NE(dc, nullptr);
  // The 6 x 8 page's record has other settings, yet the held matte page is flushed with its own
  // laminate 2.
  job = printDots(*dc, {{kRedBgr, matte}, {kBlueBgr, formSettings(259, 1, 1)}});
  ASSERT_EQ(job.pages.size(), 2u);
  EXPECT_EQ(job.pages[0].header.laminate, 2u);
  EXPECT_EQ(job.pages[0].rgb(0, 1239), kRed);
}

TEST_F(DriverTest, ASecondDocumentOnTheSameDeviceGetsItsOwnJobHeader) {
  auto dc = open(formSettings(259));
  ASSERT_NE(dc, nullptr);
  // Each document on the same device gets one job header and its own page.
  for (int document = 0; document < 2; ++document) {
    SCOPED_TRACE(document);
    WrittenJob job = printPages(*dc, 1);
    EXPECT_EQ(job.jobHeaders.size(), 1u);
    EXPECT_EQ(job.pages.size(), 1u);
  }
}

TEST_F(DriverTest, APageOfAFormWithMarginsIsPlacedOnItsPrintSize) {
  // The spooler already knows a form of the 4 x 6 size's name, with margins:
  // the page the driver renders is smaller than the print.
  {
    spooler::ScopedPrinter printer("DPX-Q7310", spooler::kPrinterAllAccess);
    // The form is 101600 x 152400 thousandths of a millimetre, with its imageable area inset by
    // 3000 and 2000, so the rendered page is smaller than 1240 x 1844.
    ASSERT_TRUE(spooler::addForm(printer.get(), {spooler::kFormUser, u"4 x 6 in (102 x 152 mm)", 101600, 152400,
                                                  3000, 2000, 101600 - 3000, 152400 - 2000}));
  }
  auto dc = open(formSettings(257));
  ASSERT_NE(dc, nullptr);
  const gdi::SizeL page = dc->pageSize();
  ASSERT_LT(page.cx, 1240);
  ASSERT_LT(page.cy, 1844);
  WrittenJob job = printPages(*dc, 1);
  // The header describes exactly the pixels that follow: the page on white,
  // centred on the print, turned as a 4 x 6 page is.
  ASSERT_EQ(job.pages.size(), 1u);
  EXPECT_EQ(job.leftover, 0u);
  EXPECT_EQ(job.pages[0].header.width, 1844u);
  EXPECT_EQ(job.pages[0].header.height, 1240u);
  EXPECT_EQ(job.pages[0].end, jobstream::kPageEndSignature);
  // The canvas is 1240 x 1844 portrait, and the surface's top-left pixel sits at (dx, dy) on it.
  const uint32_t dx = (1240 - page.cx) / 2;
  const uint32_t dy = (1844 - page.cy) / 2;
  // The quarter turn sends canvas pixel (dx, dy) to column dy of output row 1239 - dx.
  EXPECT_EQ(job.pages[0].rgb(dy, 1239 - dx), kRed);
  // Output (0, 1239) is the canvas's own top-left corner, which lies in the white margin.
  EXPECT_EQ(job.pages[0].rgb(0, 1239), kWhite);
  EXPECT_NE(root_.debugLog("q7310ddi.log").find(" :: IMAGE PLACED: 1240 x 1844\n"), std::string::npos);
}

TEST(PageRow, SurfacesThatMatchNoFormPrintAs4x6) {
  testing::TempRoot root;
  root.enableDebugLog();
  PrinterDevice device;
  device.settings = settings::defaultSettings(u"P", settings::SettingsModule::GraphicsDriver);
  // With neither field set, only the size scan decides.
  device.settings.dm.dmFields &= ~(settings::kDmFormName | settings::kDmPaperSize);
  // Both orientations of 1844 x 2434 find row 3, and 634 x 1844 finds row 0. None of these logs
  // the fallback.
  EXPECT_EQ(choosePageRow(device, 1844, 2434), 3);
  EXPECT_EQ(choosePageRow(device, 2434, 1844), 3);
  EXPECT_EQ(choosePageRow(device, 634, 1844), 0);
  EXPECT_EQ(root.debugLog("q7310ddi.log").find("FORCE DEFAULT"), std::string::npos);
  // 1000 x 1000 matches no row, so it falls back to row 1 and logs a line.
  EXPECT_EQ(choosePageRow(device, 1000, 1000), 1);
  EXPECT_NE(root.debugLog("q7310ddi.log").find("FORM INDEX:  FORCE DEFAULT"), std::string::npos);
  // The paper size code wins only when the surface fits it.
  device.settings.dm.dmFields |= settings::kDmPaperSize;
  device.settings.dm.dmPaperSize = 258;
  // Code 258 is row 2 and fits 1240 x 1844, so it wins over row 1, which the scan would find
  // first. 1844 x 2434 does not fit it, so the scan gives row 3.
  EXPECT_EQ(choosePageRow(device, 1240, 1844), 2);
  EXPECT_EQ(choosePageRow(device, 1844, 2434), 3);
}

}  // namespace
}  // namespace q7310::ddi
