/*
 * Tests the printer device context against a fake driver library that logs each callback by name
 * and writes page pixels into the spooled job. The fixture keeps that library loaded for the whole
 * test, clears its log, registers the driver and a "Photo" printer, and records the counts of live
 * surfaces, palettes and printer handles so TearDown can check that none leak. Each test passes a
 * settings record whose first byte picks the fake driver's behavior and whose next two bytes give
 * the page width and height. It then checks the call log, the surface pixels or the spooled data.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <lcms2.h>

#include "platform/gdi/engine.h"
#include "platform/gdi/printer_dc.h"
#include "platform/gdi/system_icm.h"
#include "platform/os/color_management.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/gdi/tests/surface_helpers.h"
#include "platform/os/errors.h"
#include "platform/os/library.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/print_jobs.h"
#include "testing/temp_root.h"

namespace q7310::gdi {
namespace {

using testing::rgb;

constexpr uint32_t kRed = rgb(255, 0, 0);

class PrinterDcTest : public q7310::testing::RootTest {
 protected:
  void SetUp() override {
    // Held for the whole test, so the driver's call record outlives every
    // device context that loads and releases the driver.
    driver_ = os::Library::load("Q7310FAKEDDI.dll");
    ASSERT_NE(driver_, nullptr);
    // Clearing the log first makes each expected call sequence start with this test's own calls.
    driver_->function<void (*)()>("FakeDriverClearCalls")();
    // Both registrations must succeed before any device context is made; the printer entry ties
    // "Photo" to the fake driver.
    ASSERT_TRUE(spooler::addPrinterDriver({3, "Fake Driver", spooler::kEnvironmentX64, "Q7310FAKEDDI.dll", "Q7310.GPD", "Q7310UI.dll"}));
    ASSERT_TRUE(spooler::addPrinter({"Photo", "Q7310_001:", "Fake Driver"}));
    // Baselines are taken after setup, so only what the test itself creates is counted.
    surfaces_ = liveSurfaceCount();
    palettes_ = livePaletteCount();
    handles_ = spooler::openPrinterHandleCount();
  }
  void TearDown() override {
    // Nothing the device context or the driver made is left behind.
    EXPECT_EQ(liveSurfaceCount(), surfaces_);
    EXPECT_EQ(livePaletteCount(), palettes_);
    EXPECT_EQ(spooler::openPrinterHandleCount(), handles_);
  }
  // The fake driver's log: callback names separated by spaces, some followed by arguments after
  // colons.
  std::string calls() const { return driver_->function<const char* (*)()>("FakeDriverCalls")(); }

  std::unique_ptr<os::Library> driver_;
  size_t surfaces_ = 0, palettes_ = 0, handles_ = 0;
};

// The bytes of s without a terminator, for comparing against the driver's text markers in the
// spool data.
std::vector<uint8_t> text(std::string_view s) { return {s.begin(), s.end()}; }
std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A page as the fake driver writes it: rows of blue, green, red.
std::vector<uint8_t> pixels(std::initializer_list<uint32_t> colors) {
  // Unpacks each 0x00BBGGRR color into blue, green, red bytes; kRed, with red 255, gives 0, 0,
  // 255.
  std::vector<uint8_t> out;
  for (uint32_t c : colors) {
    out.push_back(static_cast<uint8_t>(c >> 16));
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c));
  }
  return out;
}

TEST_F(PrinterDcTest, DocumentLifeCycleInOrderWithSpoolData) {
  // White, the color of every untouched pixel in the spooled pages.
  const uint32_t w = 0xFFFFFF;
  {
    // A lowercase name still finds the printer added as "Photo"; record {0, 2, 2} makes a hooked 2
    // x 2 page.
    auto dc = PrinterDc::create("photo", std::vector<uint8_t>{0, 2, 2});
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->pageSize(), (SizeL{2, 2}));
    EXPECT_EQ(dc->deviceCaps().ulHorzRes, 2u);
    EXPECT_EQ(dc->deviceCaps().ulLogPixelsX, 300u);
    EXPECT_EQ(dc->deviceInfo().flGraphicsCaps, 0x1234u);  // the device name reached the driver
    EXPECT_NE(dc->deviceInfo().hpalDefault, nullptr);
    ASSERT_TRUE(dc->startDoc("A"));
    const uint32_t job = dc->jobId();
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(dc->startPage());
    // The rectangle is half-open, so only pixel (1, 0) turns red: the second pixel of the first
    // row in the spool data.
    ASSERT_TRUE(dc->fillRect({1, 0, 2, 1}, kRed));
    ASSERT_TRUE(dc->endPage());
    ASSERT_TRUE(dc->startPage());
    ASSERT_TRUE(dc->endPage());
    ASSERT_TRUE(dc->endDoc());
    // endDoc clears the job id once the job is queued.
    EXPECT_EQ(dc->jobId(), 0u);
    // Each page follows the driver's page marker, and the untouched second page is all white.
    EXPECT_EQ(spooler::spoolData(job),
              concat({text("DOC;PAGE;"), pixels({w, kRed, w, w}), text("PAGE;"), pixels({w, w, w, w}), text(";END")}));
    const auto queued = spooler::queuedJobs("Photo");
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].document, "A");
  }
  // The driver sees enable, document, page and disable steps in this order; the fill arrives as
  // BitBlt because the surface hooks it, and disabling runs in reverse once the context is
  // destroyed at the closing brace.
  EXPECT_EQ(calls(),
            "EnableDriver EnablePDEV CompletePDEV EnableSurface StartDoc:1:65 StartPage BitBlt SendPage StartPage "
            "SendPage EndDoc:0 DisableSurface DisablePDEV DisableDriver");
}

TEST_F(PrinterDcTest, DrawingGoesToHookedCallbacksElseToTheEngine) {
  // A 2 x 2 picture: red, green / blue, black.
  const std::vector<uint8_t> bits = concat({pixels({kRed, rgb(0, 255, 0)}), {0, 0}, pixels({rgb(0, 0, 255), 0}), {0, 0}});
  // Each row is 2 pixels of 3 bytes plus 2 padding bytes, so the stride is 8.
  const Picture picture{bits.data(), 2, 2, 8};
  for (bool hooked : {true, false}) {
    SCOPED_TRACE(hooked);
    driver_->function<void (*)()>("FakeDriverClearCalls")();
    // First byte 0 hooks drawing on the surface, 2 leaves it to the engine; the page is 8 x 8.
    auto dc = PrinterDc::create("Photo", std::vector<uint8_t>{uint8_t(hooked ? 0 : 2), 8, 8});
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(dc->startDoc("doc"));
    ASSERT_TRUE(dc->startPage());
    ASSERT_TRUE(dc->drawPicture(picture, {0, 0, 2, 2}, {0, 0, 2, 2}, kColorOnColor));  // same size: a blit
    ASSERT_TRUE(dc->drawPicture(picture, {4, 0, 8, 4}, {0, 0, 2, 2}, kColorOnColor));  // doubled: a stretch
    ASSERT_TRUE(dc->textOut({0, 4}, u"I", 8, kRed));                                      // never hooked
    ASSERT_TRUE(dc->drawLine({0, 7}, {3, 7}, kRed));
    const SurfObj* s = dc->surface();
    // Reads the surface's blue, green, red bytes back as a packed color.
    auto at = [s](int x, int y) {
      const uint8_t* p = s->pvScan0 + y * s->lDelta + x * 3;
      return rgb(p[2], p[1], p[0]);
    };
    EXPECT_EQ(at(1, 0), rgb(0, 255, 0));
    EXPECT_EQ(at(0, 1), rgb(0, 0, 255));
    // The doubled picture maps destination (4, 0) to source (0, 0), which is red, and (7, 3) to
    // source (1, 1), which is black.
    EXPECT_EQ(at(4, 0), kRed);
    // The fake driver forces HALFTONE, which blends inside the picture.
    EXPECT_EQ(at(5, 1) == kRed, !hooked);
    EXPECT_EQ(at(7, 3), 0u);
    EXPECT_EQ(at(2, 4), kRed);   // top of the 'I'
    EXPECT_EQ(at(0, 7), kRed);   // the line
    EXPECT_EQ(at(3, 7), 0xFFFFFFu);  // without its end point
    ASSERT_TRUE(dc->endDoc());
    const std::string log = calls();
    // A BitBlt entry appears only when the driver hooks drawing.
    EXPECT_EQ(log.find("BitBlt") != std::string::npos, hooked) << log;
    // The driver's StretchBlt saw the application's mode.
    EXPECT_EQ(log.find("StretchBlt:3") != std::string::npos, hooked) << log;
  }
}

TEST_F(PrinterDcTest, ResetBetweenPagesMovesTheDocumentToTheNewDevice) {
  // Record {0, 2, 1} gives a 2 x 1 page, reset below to 1 x 2.
  auto dc = PrinterDc::create("Photo", std::vector<uint8_t>{0, 2, 1});
  ASSERT_NE(dc, nullptr);
  ASSERT_TRUE(dc->startDoc("doc"));
  const uint32_t job = dc->jobId();
  ASSERT_TRUE(dc->startPage());
  ASSERT_TRUE(dc->endPage());
  driver_->function<void (*)()>("FakeDriverClearCalls")();
  ASSERT_TRUE(dc->resetDc(std::vector<uint8_t>{0, 1, 2}));
  // The new device exists before the old one is disabled, so the driver can move its document
  // state between them in ResetPDEV.
  EXPECT_EQ(calls(), "EnablePDEV CompletePDEV ResetPDEV DisableSurface DisablePDEV EnableSurface");
  EXPECT_EQ(dc->pageSize(), (SizeL{1, 2}));
  EXPECT_EQ(dc->deviceCaps().ulVertRes, 2u);
  ASSERT_TRUE(dc->startPage());
  // On the new 1 x 2 page, pixel (0, 1) is the only pixel of the second row.
  ASSERT_TRUE(dc->fillRect({0, 1, 1, 2}, kRed));
  ASSERT_TRUE(dc->endPage());
  ASSERT_TRUE(dc->endDoc());
  // One document header only, and the second page in the new size.
  EXPECT_EQ(spooler::spoolData(job), concat({text("DOC;PAGE;"), pixels({0xFFFFFF, 0xFFFFFF}), text("PAGE;"),
                                             pixels({0xFFFFFF, kRed}), text(";END")}));
}

TEST_F(PrinterDcTest, ResetRefusedKeepsTheOldDevice) {
  auto dc = PrinterDc::create("Photo", std::vector<uint8_t>{0, 3, 3});
  ASSERT_NE(dc, nullptr);
  // First byte 1 makes the driver refuse to create a device, and the 3 x 3 device stays in use.
  EXPECT_FALSE(dc->resetDc(std::vector<uint8_t>{1, 0, 0}));  // the driver makes no new device
  EXPECT_EQ(dc->pageSize(), (SizeL{3, 3}));
  EXPECT_EQ(dc->deviceCaps().ulHorzRes, 3u);
  ASSERT_TRUE(dc->startDoc("still works"));
  ASSERT_TRUE(dc->startPage());
  // A second startPage while one is open fails and sets kErrorInvalidPrinterState.
  EXPECT_TRUE(dc->startPage() == false);  // a page is already open
  EXPECT_EQ(os::lastError(), os::kErrorInvalidPrinterState);
  EXPECT_FALSE(dc->resetDc({}));  // not in the middle of a page
  ASSERT_TRUE(dc->endPage());
  ASSERT_TRUE(dc->endDoc());
}

TEST_F(PrinterDcTest, DestroyingWithAnOpenDocumentAbandonsTheJob) {
  uint32_t job = 0;
  {
    auto dc = PrinterDc::create("Photo");
    ASSERT_NE(dc, nullptr);
    // Pages need an open document, and a second startDoc on an open one fails.
    EXPECT_FALSE(dc->startPage());  // no document yet
    ASSERT_TRUE(dc->startDoc("doc"));
    EXPECT_FALSE(dc->startDoc("second"));
    job = dc->jobId();
    ASSERT_TRUE(dc->startPage());
  }
  // Destruction ends the document with the abort flag before the surface is disabled.
  EXPECT_NE(calls().find("EndDoc:1 DisableSurface"), std::string::npos) << calls();
  // The abandoned job is removed from the printer and its spool data is gone.
  EXPECT_TRUE(spooler::jobs("Photo").empty());
  EXPECT_EQ(spooler::spoolData(job), std::nullopt);
}

TEST_F(PrinterDcTest, EscapeReachesTheDriver) {
  auto dc = PrinterDc::create("Photo");
  ASSERT_NE(dc, nullptr);
  const uint8_t in[2] = {3, 0};
  uint8_t out[4] = {};
  // The expected value is the fake driver's answer to kEscapeSetCopyCount with this input, so both
  // the escape number and the input reached it.
  EXPECT_EQ(dc->escape(kEscapeSetCopyCount, in, out), 1000 + 170 + 2);
}

TEST_F(PrinterDcTest, CreationFailures) {
  // A driver whose library file does not exist, so loading fails with kErrorModNotFound.
  ASSERT_TRUE(spooler::addPrinterDriver({3, "Missing", spooler::kEnvironmentX64, "NoSuchDriver.dll", "Q7310.GPD", "Q7310UI.dll"}));
  ASSERT_TRUE(spooler::addPrinter({"Broken", "Q7310_002:", "Missing"}));
  // "Orphan" names a driver that was never added; only the null result is checked for it.
  ASSERT_TRUE(spooler::addPrinter({"Orphan", "Q7310_003:", "Not Installed"}));
  struct Case {
    const char* printer;
    std::vector<uint8_t> devMode;
    uint32_t error;
  };
  // First byte 1 makes no device and 4 makes no surface; both report kErrorGenFailure.
  const Case cases[] = {
      {"Nobody", {}, os::kErrorInvalidPrinterName},
      {"Broken", {}, os::kErrorModNotFound},
      {"Photo", {1, 0, 0}, os::kErrorGenFailure},  // no device
      {"Photo", {4, 0, 0}, os::kErrorGenFailure},  // no surface
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer);
    // Clearing the last error first shows that each code was set by this create.
    os::setLastError(0);
    EXPECT_EQ(PrinterDc::create(c.printer, c.devMode), nullptr);
    EXPECT_EQ(os::lastError(), c.error);
  }
  EXPECT_EQ(PrinterDc::create("Orphan"), nullptr);
  // A device whose surface failed is disabled again.
  EXPECT_NE(calls().find("EnableSurface DisablePDEV"), std::string::npos) << calls();
}

// A settings record for the fake driver (hooked, w x h) that names an ICM
// method and intent.
std::vector<uint8_t> icmRecord(int w, int h, uint32_t method, uint32_t intent) {
  // 220 zero bytes with size 220 at offset 68, both ICM field flags at 72, method at 188 and
  // intent at 192, all little-endian as SystemIcm::forDevice reads them; bytes 1 and 2 set the
  // page size and byte 0 stays 0 for a hooked surface.
  std::vector<uint8_t> dm(220, 0);
  dm[1] = static_cast<uint8_t>(w);
  dm[2] = static_cast<uint8_t>(h);
  dm[68] = 220;
  const uint32_t fields = 0x00800000 | 0x01000000;
  for (int i = 0; i < 4; ++i) {
    dm[72 + i] = static_cast<uint8_t>(fields >> (8 * i));
    dm[188 + i] = static_cast<uint8_t>(method >> (8 * i));
    dm[192 + i] = static_cast<uint8_t>(intent >> (8 * i));
  }
  return dm;
}

// "ICM handled by Windows": what the application draws reaches the driver
// matched from sRGB to the printer's associated profile, as Little CMS
// matches it; any other method leaves the colors alone.
TEST_F(PrinterDcTest, TheSystemsColorMatchingConvertsToThePrintersProfile) {
  // A printer profile far from sRGB: other primaries, gamma 1.8.
  cmsCIExyY white{0.3457, 0.3585, 1.0};
  cmsCIExyYTRIPLE primaries{{0.68, 0.31, 1.0}, {0.25, 0.68, 1.0}, {0.14, 0.07, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 1.8);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(gamma);
  ASSERT_TRUE(os::createFolder(os::windowsFolder(os::Folder::Color)));
  const std::string path = (os::folderPath(os::Folder::Color) / "PRINTER.ICC").string();
  ASSERT_TRUE(cmsSaveProfileToFile(profile, path.c_str()));
  // forDevice looks this association up by the printer's name.
  ASSERT_TRUE(os::associateColorProfileWithDevice("PRINTER.ICC", "Photo"));
  // The lookup also works with a lowercase printer name.
  EXPECT_EQ(os::associatedColorProfiles("photo"), std::vector<std::string>{"PRINTER.ICC"});

  const std::vector<uint8_t> bits = concat({pixels({rgb(200, 40, 30), rgb(20, 180, 60)}), {0, 0},
                                            pixels({rgb(128, 128, 128), rgb(30, 60, 220)}), {0, 0}});
  const Picture picture{bits.data(), 2, 2, 8};
  const uint32_t fill = rgb(250, 200, 20);
  struct Case {
    uint32_t method, intent;
    cmsUInt32Number iccIntent;
    bool matched;
  };
  // Contrast maps to perceptual; method 4 is not the system method, so its colors must arrive
  // exactly as drawn.
  const Case cases[] = {{kIcmMethodSystem, kIcmIntentContrast, INTENT_PERCEPTUAL, true},
                        {kIcmMethodSystem, kIcmIntentColorimetric, INTENT_RELATIVE_COLORIMETRIC, true},
                        {kIcmMethodSystem, kIcmIntentSaturate, INTENT_SATURATION, true},
                        {4, kIcmIntentContrast, 0, false}};
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.method) + "/" + std::to_string(c.intent));
    auto dc = PrinterDc::create("Photo", icmRecord(4, 2, c.method, c.intent));
    ASSERT_NE(dc, nullptr);
    ASSERT_TRUE(dc->startDoc("icm"));
    ASSERT_TRUE(dc->startPage());
    ASSERT_TRUE(dc->drawPicture(picture, {0, 0, 2, 2}, {0, 0, 2, 2}, kColorOnColor));
    ASSERT_TRUE(dc->fillRect({2, 0, 4, 2}, fill));
    // The reference is the same sRGB-to-profile transform SystemIcm builds, so matched pixels may
    // differ from it only by rounding.
    cmsHTRANSFORM reference =
        cmsCreateTransform(srgb, TYPE_BGR_8, profile, TYPE_BGR_8, c.matched ? c.iccIntent : INTENT_PERCEPTUAL, 0);
    const SurfObj* s = dc->surface();
    auto check = [&](int x, int y, uint32_t drawn) {
      uint8_t want[3] = {static_cast<uint8_t>(drawn >> 16), static_cast<uint8_t>(drawn >> 8), static_cast<uint8_t>(drawn)};
      if (c.matched) cmsDoTransform(reference, want, want, 1);
      const uint8_t* got = s->pvScan0 + y * s->lDelta + x * 3;
      // Matched channels may differ by up to 2; unmatched ones must equal the drawn bytes exactly.
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], want[ch], c.matched ? 2 : 0) << x << "," << y << " " << ch;
      if (c.matched) {  // and far from the color unmatched
        const int moved = std::abs(got[0] - int((drawn >> 16) & 0xFF)) + std::abs(got[1] - int((drawn >> 8) & 0xFF)) +
                          std::abs(got[2] - int(drawn & 0xFF));
        // A sum above 6 over the three channels shows the conversion moved the color rather than
        // passing it through.
        EXPECT_GT(moved, 6) << x << "," << y;
      }
    };
    // Three picture pixels and one fill pixel cover both the drawPicture and the fillRect paths.
    check(0, 0, rgb(200, 40, 30));
    check(1, 0, rgb(20, 180, 60));
    check(1, 1, rgb(30, 60, 220));
    check(3, 1, fill);
    cmsDeleteTransform(reference);
    ASSERT_TRUE(dc->endPage());
    ASSERT_TRUE(dc->endDoc());
  }
  cmsCloseProfile(srgb);
  cmsCloseProfile(profile);
}

}  // namespace
}  // namespace q7310::gdi
