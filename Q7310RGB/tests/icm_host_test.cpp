// The matching step handed to the color host: both routes give the same page,
// and the page comes back only from a host that ended with 0 and marked the
// record done. Real processes: the host Q7310RGBx and a misbehaving stand-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "Q7310RGB/optimize/icm.h"
#include "Q7310RGB/optimize/icm_host.h"
#include "Q7310RGB/optimize_params.h"
#include "Q7310RGB/tests/picture.h"
#include "common/debug_log.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/library.h"
#include "platform/os/registry.h"
#include "testing/color_profiles.h"
#include "testing/temp_root.h"

namespace q7310::rgb {
namespace {

using testing::Picture;

void selectRoute(bool host) {
  auto key = os::RegistryKey::create(os::RegistryRoot::Users, kProfileKey);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->writeNumber(kHostRouteValue, host ? 1 : 0));
}

class HostRouteTest : public q7310::testing::RootTest {
 protected:
  void SetUp() override {
    root_.enableDebugLog();
    ASSERT_TRUE(q7310::testing::installColorProfiles());
  }
  std::string log() const { return root_.debugLog("q7310rgb.log"); }
};

// The driver's default (turn and match) and every step at once, through the
// loaded module, once per route: the pages must be the same to the byte.
TEST_F(HostRouteTest, BothRoutesGiveTheSameBytes) {
  auto library = os::Library::load("Q7310RGB.dll");
  ASSERT_TRUE(library);
  auto optimize = library->function<OptimizeOutputFn>("Q7310_OptimizeOutput");
  ASSERT_NE(optimize, nullptr);
  struct Setting {
    const char* name;
    int32_t stride;  // 0: rows with filler after them
    std::function<void(OptimizeParams&)> set;
  };
  const std::vector<Setting> settings = {
      {"driver default", 0, [](OptimizeParams& p) { p.rotate = 1; p.icm = 1; }},
      {"driver default, rows back to back as the driver's", 41 * 3,
       [](OptimizeParams& p) { p.rotate = 1; p.icm = 1; }},
      {"every step", 0,
       [](OptimizeParams& p) {
         p.settings = {52, 0x10000, 1, 120, 2, 3, 10, -15, 20, 120, 5, -5, 8};
         p.rotate = p.mirror = p.icm = p.grayscale = 1;
         p.icmIntent = 1;
         p.scaling = 105;
       }},
  };
  EXPECT_EQ(hostRouteSelected(), hostRouteByDefault());  // nothing in the registry yet
  for (const auto& [name, stride, set] : settings) {
    SCOPED_TRACE(name);
    Picture original(41, 29, stride);
    original.fillPhotoLike(7);
    std::vector<uint8_t> pages[2];
    for (bool host : {false, true}) {
      selectRoute(host);
      EXPECT_EQ(hostRouteSelected(), host);
      const size_t before = log().size();
      Picture page(original);
      OptimizeParams params{};
      params.bitmap = *page.bitmap();
      set(params);
      EXPECT_EQ(optimize(&params), 0);
      EXPECT_TRUE(page.fillerIntact());
      pages[host] = page.pixelBytes();
      const std::string added = log().substr(before);
      EXPECT_EQ(added.find("<<<< Q7310_ICMHost[0]") != std::string::npos, host) << added;
      EXPECT_EQ(added.find("plugin_filter_"), std::string::npos) << added;
    }
    EXPECT_EQ(pages[0], pages[1]);
    EXPECT_NE(pages[0], original.pixelBytes());
  }
  EXPECT_NE(root_.debugLog("q7310rgbx.log").find("<<<< Q7310RGBx[0]"), std::string::npos);
  // The pair of the last page stays for the next one (released with the
  // module, see below for the release itself).
  EXPECT_EQ(os::listSections().size(), 2u);
}

class MisbehavingHost : public q7310::testing::RootTest {
 protected:
  void SetUp() override { root_.enableDebugLog(); }
  void TearDown() override { unsetenv("Q7310_FAKE_HOST_MODE"); }
  HostRoute fake() const {
    return {(q7310::testing::buildOutputFolder() / "fake_color_host").string(), kHostTimeoutMs};
  }
  std::string log() const { return root_.debugLog("q7310rgb.log"); }
  DebugLog moduleLog_{"q7310rgb"};
};

TEST_F(MisbehavingHost, PixelsComeBackOnlyWithExitCodeZeroAndTheDoneSignature) {
  struct Case {
    const char* mode;
    int32_t result;
    bool taken;
    const char* line;
  };
  const Case cases[] = {
      {"done", 0, true, "<<<< Q7310_ICMHost[0]"},
      {"unsigned", 0, false, "    Host result 0, signature 01020304: page left unmatched"},
      {"failed", -1, false, "    Host result -1, signature 05060708: page left unmatched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    setenv("Q7310_FAKE_HOST_MODE", c.mode, 1);
    Picture page(7, 3);
    page.fillPhotoLike(3);
    Picture original(page);
    OptimizeParams params{};
    params.bitmap = *page.bitmap();
    EXPECT_EQ(icmInHost(params, fake(), moduleLog_), c.result);
    if (c.taken) {
      EXPECT_EQ(page.pixelBytes(), std::vector<uint8_t>(7 * 3 * 3, 0x5A));
    } else {
      EXPECT_EQ(page.pixelBytes(), original.pixelBytes());
    }
    EXPECT_TRUE(page.fillerIntact());
    EXPECT_NE(log().find(std::string(c.line) + "\n"), std::string::npos) << log();
    // Only a page that came back keeps its pair of sections for the next.
    EXPECT_EQ(os::listSections().size(), c.taken ? 2u : 0u);
    releaseHostSections();
    EXPECT_TRUE(os::listSections().empty());
  }
}

// Waited for on the virtual clock: the time-out passes without real waiting.
TEST_F(MisbehavingHost, AHostThatDoesNotEndIsEndedAndThePageLeftUnmatched) {
  q7310::testing::VirtualClock clock;
  setenv("Q7310_FAKE_HOST_MODE", "stall", 1);
  Picture page(6, 4);
  page.fillPhotoLike(1);
  Picture original(page);
  OptimizeParams params{};
  params.bitmap = *page.bitmap();
  EXPECT_EQ(icmInHost(params, fake(), moduleLog_), kIcmNoFilter);
  EXPECT_EQ(clock.elapsed(), kHostTimeoutMs);
  EXPECT_EQ(page.pixelBytes(), original.pixelBytes());
  EXPECT_NE(log().find("    Host did not end within 60000 ms: ended, page left unmatched\n"), std::string::npos);
  EXPECT_TRUE(os::listSections().empty());
}

TEST_F(MisbehavingHost, APageThatCannotBeHandedOverStaysAsItWas) {
  Picture page(4, 2);
  page.fillPhotoLike(5);
  Picture original(page);
  OptimizeParams params{};
  params.bitmap = *page.bitmap();
  EXPECT_EQ(icmInHost(params, {"/no/such/host", kHostTimeoutMs}, moduleLog_), kIcmNoFilter);
  params.bitmap.stride = 11;  // rows shorter than their pixels
  EXPECT_EQ(icmInHost(params, fake(), moduleLog_), kIcmNoFilter);
  EXPECT_EQ(page.pixelBytes(), original.pixelBytes());
  const std::string text = log();
  EXPECT_NE(text.find("    Host not started (2): /no/such/host\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    Page not handed over: its rows do not hold its pixels\n"), std::string::npos);
  EXPECT_EQ(text.find("Host result"), std::string::npos);
  EXPECT_TRUE(os::listSections().empty());
}

}  // namespace
}  // namespace q7310::rgb
