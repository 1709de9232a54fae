// The color host as its callers meet it: a real Q7310RGBx process, started
// with the identifier as the first token of its command line, on sections the
// test creates and fills as a caller would.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Q7310RGB/optimize_params.h"
#include "Q7310RGB/tests/picture.h"
#include "Q7310RGBx/interop_record.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/library.h"
#include "platform/os/process.h"
#include "testing/color_profiles.h"
#include "testing/temp_root.h"

namespace q7310::rgbx {
namespace {

namespace fs = std::filesystem;
using rgb::testing::Picture;

// Counts matches that may overlap, since each search restarts one byte past the last hit: "aa" is
// found twice in "aaa". The tests use it to demand that a log line appears exactly once.
int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The sections of one page as a caller holds them while the host runs.
struct CallerPage {
  std::unique_ptr<os::Section> interop;
  std::unique_ptr<os::Section> pixels;
  // Requires interop to be set; it spans the record at the start of the parameter section.
  std::span<uint8_t> record() { return {interop->data(), kInteropSize}; }
  // Copies the whole section so that a later copy can be compared byte for byte.
  std::vector<uint8_t> bytes(const os::Section& s) const { return {s.data(), s.data() + s.size()}; }
};

class Host : public q7310::testing::RootTest {
 protected:
  // The profiles are installed for every test so that a record with empty paths can be matched
  // through the host's lookup.
  void SetUp() override {
    root_.enableDebugLog();
    ASSERT_TRUE(q7310::testing::installColorProfiles());
  }

  // Both sections for identifier, filled with the picture's rows.
  CallerPage offer(const std::string& identifier, const Picture& picture, const InteropRecord& record) {
    CallerPage page;
    page.interop = os::Section::create(interopSectionName(identifier), kInteropSize);
    // The pixel section is exactly height × stride bytes, the same size the host computes from the
    // record, so padding bytes after each row's pixels are shared too.
    const size_t size = size_t(picture.height()) * size_t(picture.record().stride);
    page.pixels = os::Section::create(pixelSectionName(identifier), size);
    EXPECT_TRUE(page.interop && page.pixels);
    // On failure the page is returned part-filled; every caller asserts page.pixels before using
    // it.
    if (!page.interop || !page.pixels) return page;
    record.write(page.record());
    std::memcpy(page.pixels->data(), picture.record().pixels, size);
    return page;
  }

  // The default recordSize (536) and signature (request) make a record the host acts on, and the
  // profile paths stay empty, so the host looks them up.
  static InteropRecord recordFor(const Picture& picture, int32_t intent = 0) {
    InteropRecord record;
    record.intent = intent;
    record.width = picture.width();
    record.height = picture.height();
    record.stride = picture.record().stride;
    return record;
  }

  // Runs the host to its end; its result as the signed number it returned.
  int32_t run(const std::string& commandLine, const std::string& program = "") {
    // An empty program starts the built host; a path starts a copy placed beside some other
    // module.
    auto host = os::Process::startWithCommandLine(
        program.empty() ? (q7310::testing::buildOutputFolder() / "Q7310RGBx").string() : program, commandLine);
    EXPECT_NE(host, nullptr);
    // 1 is none of the host's results, so a host that never started cannot pass as any expected
    // value.
    if (!host) return 1;
    EXPECT_EQ(host->wait(60000), os::WaitResult::Signalled);
    // The exit code comes back as one byte and is read as signed: -99 leaves the process as 157
    // and returns here as -99. No exit code gives 1.
    return hostResultOfExitCode(host->exitCode().value_or(1));
  }

  // The page matched by the module in this process, as the reference.
  std::vector<uint8_t> matchedHere(const Picture& original, int32_t intent) {
    auto module = os::Library::load("Q7310RGB.dll");
    EXPECT_TRUE(module);
    if (!module) return {};
    Picture copy(original);
    rgb::OptimizeParams params{};
    params.bitmap = *copy.bitmap();
    params.icmIntent = intent;
    const std::string input = q7310::testing::colorProfilePath("sRGB_IEC61966-2-1_black_scaled.ICC");
    const std::string output = q7310::testing::colorProfilePath("DPX-Q7310-0.ICC");
    EXPECT_EQ(module->function<rgb::IcmFn>("Q7310_ICM")(&params, input.c_str(), output.c_str()), 0);
    return copy.pixelBytes();
  }

  std::string hostLog() const { return root_.debugLog("q7310rgbx.log"); }
  std::string moduleLog() const { return root_.debugLog("q7310rgb.log"); }
};

TEST_F(Host, MatchesThePageInItsSectionAsTheModuleDoesInProcess) {
  Picture original(37, 23);
  original.fillPhotoLike(4);
  struct Case {
    const char* identifier;
    bool namedProfiles;
    int32_t intent;
  };
  for (const Case& c : {Case{"page1", false, 2}, Case{"page2", true, 0}}) {
    SCOPED_TRACE(c.identifier);
    // Only the module log's length is taken here, so the lines written by the module the host
    // loaded can be cut out before matchedHere adds its own lines.
    const size_t moduleLogBefore = moduleLog().size();
    InteropRecord record = recordFor(original, c.intent);
    if (c.namedProfiles) {
      record.inputProfile = q7310::testing::colorProfilePath("sRGB_IEC61966-2-1_black_scaled.ICC");
      record.outputProfile = q7310::testing::colorProfilePath("DPX-Q7310-0.ICC");
    }
    CallerPage page = offer(c.identifier, original, record);
    ASSERT_TRUE(page.pixels);
    // The second token only shows up as a PARAM line; the host uses only the first one.
    EXPECT_EQ(run(std::string(c.identifier) + " \"second token\""), 0);
    EXPECT_EQ(InteropRecord::readSignature(page.record()), kSignatureDone);

    // Empty paths: the profiles are looked up inside the host, and the
    // module it loaded logs the intent it passed on.
    const std::string hostModuleLines = moduleLog().substr(moduleLogBefore);
    // The profile query runs once when the record's paths are empty and not at all when they are
    // named.
    EXPECT_EQ(countOf(hostModuleLines, ">>>> QueryColorProfile"), c.namedProfiles ? 0 : 1);
    EXPECT_EQ(countOf(hostModuleLines, "    ICM Intent: " + std::to_string(c.intent) + "\n"), 1);
    EXPECT_EQ(hostModuleLines.find("plugin_filter_"), std::string::npos) << hostModuleLines;

    Picture result(original);
    // Copies the section back over the whole buffer, padding included, so fillerIntact checks that
    // the host wrote no bytes past each row's width.
    std::memcpy(result.bitmap()->pixels, page.pixels->data(), page.pixels->size());
    EXPECT_NE(result.pixelBytes(), original.pixelBytes());
    EXPECT_EQ(result.pixelBytes(), matchedHere(original, c.intent));
    EXPECT_TRUE(result.fillerIntact());

    const std::string log = hostLog();
    const std::string id = c.identifier;
    for (const std::string& line : std::vector<std::string>{
             ">>>> Q7310RGBx", "PARAM:      " + id, "PARAM:      second token",
          "INTEROP:    Global\\Q7310RGB_INTEROP_" + id, "RGBDATA:    Global\\Q7310RGB_RGBDATA_" + id,
          "ICM INTENT: " + std::to_string(c.intent), "DELTA:      " + std::to_string(original.record().stride),
          "WIDTH:      37", "HEIGHT:     23",
          std::string("ICC INPUT:  ") + (c.namedProfiles ? record.inputProfile : "{null}"),
          std::string("ICC OUTPUT: ") + (c.namedProfiles ? record.outputProfile : "{null}")}) {
      EXPECT_NE(log.find(line + "\n"), std::string::npos) << line;
    }
    // rfind is used because the host log builds up over both cases. The request signature is
    // logged before the result, and the done signature only after the match has returned.
    EXPECT_LT(log.rfind("SIGNATURE:  01020304"), log.rfind("RESULT:     0\n"));
    EXPECT_LT(log.rfind("RESULT:     0\n"), log.rfind("SIGNATURE:  05060708"));
    EXPECT_LT(log.rfind("SIGNATURE:  05060708"), log.rfind("<<<< Q7310RGBx[0]"));
  }
}

// A record the host must not act on leaves both sections exactly as they were.
TEST_F(Host, ARecordNotMeantForItIsRefusedUntouched) {
  Picture original(5, 4);
  original.fillPhotoLike(2);
  struct Case {
    const char* identifier;
    uint32_t recordSize;
    uint32_t signature;
    int32_t expected;
  };
  // A request that was already handled is refused just like an unsigned one, and a record size one
  // byte short is refused before the signature is checked.
  const Case cases[] = {
      {"handled", kInteropSize, kSignatureDone, kHostWrongSignature},
      {"unsigned", kInteropSize, 0, kHostWrongSignature},
      {"short", kInteropSize - 1, kSignatureRequest, kHostWrongRecordSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    InteropRecord record = recordFor(original);
    record.recordSize = c.recordSize;
    record.signature = c.signature;
    CallerPage page = offer(c.identifier, original, record);
    ASSERT_TRUE(page.pixels);
    const auto recordBefore = page.bytes(*page.interop);
    const auto pixelsBefore = page.bytes(*page.pixels);
    EXPECT_EQ(run(c.identifier), c.expected);
    // The done signature is written only after matching, so an early refusal leaves the record
    // untouched as well.
    EXPECT_EQ(page.bytes(*page.interop), recordBefore);
    EXPECT_EQ(page.bytes(*page.pixels), pixelsBefore);
    EXPECT_NE(hostLog().find("<<<< Q7310RGBx[" + std::to_string(c.expected) + "]\n"), std::string::npos);
  }
  // None of the refused records reaches the module.
  EXPECT_EQ(moduleLog().find(">>>> Q7310_ICM"), std::string::npos);
}

TEST_F(Host, SectionsMissingOrTooSmallEndTheRunAndLeaveNothingBehind) {
  // With no sections the host creates the parameter section itself, sees that it is new, and
  // closes it at once, so no section is left.
  EXPECT_EQ(run("nosuchpage"), kHostNoInteropBefore);
  EXPECT_TRUE(os::listSections().empty());

  // The parameters are there, the pixels are not.
  Picture original(6, 5);
  auto interop = os::Section::create(interopSectionName("nopixels"), kInteropSize);
  ASSERT_TRUE(interop);
  recordFor(original).write({interop->data(), kInteropSize});
  // The host creates the pixel section in the same way, closes it again, and only the caller's
  // parameter section remains.
  EXPECT_EQ(run("nopixels"), kHostNoPixelsBefore);
  EXPECT_EQ(os::listSections(), std::vector<std::string>{interopSectionName("nopixels")});
  EXPECT_EQ(InteropRecord::readSignature({interop->data(), kInteropSize}), kSignatureRequest);

  // Pixels smaller than height x stride, or a size no section can have.
  auto pixels = os::Section::create(pixelSectionName("nopixels"), 4 * size_t(original.record().stride));
  // The record asks for 5 rows while the section holds 4; opening gives no section, so the host
  // reports -5 without creating one.
  EXPECT_EQ(run("nopixels"), kHostPixelsNotCreated);
  InteropRecord negative = recordFor(original);
  negative.height = -5;
  negative.write({interop->data(), kInteropSize});
  // A negative height is refused before any size is computed.
  EXPECT_EQ(run("nopixels"), kHostPixelsNotCreated);
  EXPECT_EQ(InteropRecord::readSignature({interop->data(), kInteropSize}), kSignatureRequest);
  EXPECT_EQ(moduleLog().find(">>>> Q7310_ICM"), std::string::npos);
  const std::string log = hostLog();
  EXPECT_EQ(countOf(log, "<<<< Q7310RGBx[-7]\n"), 1);
  EXPECT_EQ(countOf(log, "<<<< Q7310RGBx[-8]\n"), 1);
  // -5 is counted twice, once for the small section and once for the negative height.
  EXPECT_EQ(countOf(log, "<<<< Q7310RGBx[-5]\n"), 2);
}

// A host installed beside a module other than the real one loads that one:
// without Q7310_ICM it ends with -10 before touching the sections; with a
// Q7310_ICM that cannot open a filter instance it ends with that -1, and the
// done signature tells it from a parameter section that could not be created.
TEST_F(Host, TheModuleBesideItDecidesAndItsResultIsTheHosts) {
  struct Case {
    const char* identifier;
    const char* module;
    int32_t expected;
    uint32_t signature;
  };
  const Case cases[] = {
      {"noicm", FAKE_MODULE_WITHOUT_ICM, kHostNoIcmExport, kSignatureRequest},
      {"nofilter", FAKE_MODULE_FAILING, kHostNoFilterOrNoSection, kSignatureDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    const fs::path folder = root_.path() / c.identifier;
    fs::create_directories(folder);
    // Each case gets its own folder holding a copy of the host and the fake module, so the host
    // loads the module that sits beside it.
    fs::copy_file(q7310::testing::buildOutputFolder() / "Q7310RGBx", folder / "Q7310RGBx");
    fs::copy_file(c.module, folder / "libQ7310RGBx.so");
    Picture original(7, 3);
    original.fillPhotoLike(3);
    CallerPage page = offer(c.identifier, original, recordFor(original));
    ASSERT_TRUE(page.pixels);
    const auto pixelsBefore = page.bytes(*page.pixels);
    EXPECT_EQ(run(c.identifier, (folder / "Q7310RGBx").string()), c.expected);
    // Without the export the host ends before opening any section, so the request signature stays.
    // The failing Q7310_ICM did run, so the signature is done, and that tells its -1 apart from a
    // section that could not be made.
    EXPECT_EQ(InteropRecord::readSignature(page.record()), c.signature);
    EXPECT_EQ(page.bytes(*page.pixels), pixelsBefore);
    EXPECT_NE(hostLog().find("<<<< Q7310RGBx[" + std::to_string(c.expected) + "]\n"), std::string::npos);
  }
}

TEST_F(Host, AnEmptyCommandLineEndsWithMinus99) {
  // main turns the single empty token into no tokens, so no PARAM line is written.
  EXPECT_EQ(run(""), kHostNoToken);
  const std::string log = hostLog();
  EXPECT_NE(log.find(">>>> Q7310RGBx\n"), std::string::npos);
  EXPECT_EQ(log.find("PARAM:"), std::string::npos);
  EXPECT_NE(log.find("<<<< Q7310RGBx[-99]\n"), std::string::npos);
}

TEST(InteropRecordLayout, FieldsAtTheirOffsetsAndPathsAlwaysTerminated) {
  // 0xEE marks any byte that write leaves alone.
  std::vector<uint8_t> bytes(kInteropSize, 0xEE);
  InteropRecord record;
  record.inputProfile = "C:\\in.icc";
  record.outputProfile = std::string(300, 'x');
  record.intent = 2;
  record.width = 1844;
  record.height = -1;
  record.stride = 5532;
  record.write(bytes);
  // 536 is 0x0218, stored little-endian as 0x18 and then 0x02.
  EXPECT_EQ(bytes[0], 0x18);
  EXPECT_EQ(bytes[1], 0x02);
  // 0x01020304 is stored low byte first: 0x04 at offset 4 and 0x01 at offset 7.
  EXPECT_EQ(bytes[4], 0x04);
  EXPECT_EQ(bytes[7], 0x01);
  EXPECT_EQ(bytes[8], 'C');
  // "C:\in.icc" has 9 characters, so its NUL lands at 8 + 9.
  EXPECT_EQ(bytes[8 + 9], 0);
  // A 300-character path is cut to 255 so that the last byte of the field stays NUL.
  EXPECT_EQ(bytes[264 + 255], 0);
  EXPECT_EQ(bytes[520], 2);
  // 1844 is 0x0734, so the bytes are 0x34 and then 0x07.
  EXPECT_EQ(bytes[524], 0x34);
  EXPECT_EQ(bytes[525], 0x07);
  // -1 is written as four 0xFF bytes.
  EXPECT_EQ(bytes[528], 0xFF);
  const InteropRecord back = InteropRecord::read(bytes);
  EXPECT_EQ(back.inputProfile, "C:\\in.icc");
  EXPECT_EQ(back.outputProfile, std::string(255, 'x'));
  EXPECT_EQ(back.height, -1);
  EXPECT_EQ(back.stride, 5532);

  // A path field without its NUL is read to the field's end, no further.
  std::fill(bytes.begin() + 8, bytes.begin() + 264, 'a');
  // With no NUL in the field, all 256 bytes are read and none of the 'x' bytes that follow at 264.
  EXPECT_EQ(InteropRecord::read(bytes).inputProfile, std::string(256, 'a'));
  // 256 - 99 = 157, and its low byte read as signed is -99.
  EXPECT_EQ(hostResultOfExitCode(256 - 99), kHostNoToken);
  EXPECT_EQ(hostResultOfExitCode(0), kHostDone);
}

}  // namespace
}  // namespace q7310::rgbx
