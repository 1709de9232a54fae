// The runtime's services through the scripted host, on the virtual clock:
// modal runs, timers, queued user input, message boxes, file dialogs, menus,
// the wait cursor, modeless windows, and the platform's rules around them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/host.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"
#include "platform/ui/scripted_host.h"
#include "testing/temp_root.h"

namespace q7310::ui {
namespace {

class RuntimeTest : public testing::VirtualClockTest {
 protected:
  // Installing the host makes the free functions runModal, messageBox, fileDialog and popupMenu
  // reach it. The destructor uninstalls it so no later test sees a dead host.
  RuntimeTest() { setCurrentHost(&host_); }
  ~RuntimeTest() override { setCurrentHost(nullptr); }
  ScriptedHost host_;
};

DialogTemplate smallTemplate() {
  DialogTemplate t;
  t.caption = "Timers";
  t.rect = {0, 0, 100, 50};
  t.controls = {{ControlKind::Button, 100, "Go", {10, 10, 40, 14}},
                {ControlKind::Label, 101, "", {10, 30, 80, 8}}};
  return t;
}

// Fills its label once on a one-shot timer and counts a repeating one.
class TimerDialog : public Dialog {
 public:
  TimerDialog() : Dialog(smallTemplate()) {}
  std::vector<uint64_t> oneShotAt;
  int ticks = 0;

 protected:
  // Timer 1 is used as a one-shot at 250 ms; timer 2 repeats every 1000 ms.
  bool onInit() override {
    setTimer(1, 250);
    setTimer(2, 1000);
    return true;
  }
  void onTimer(int id) override {
    if (id == 1) {
      // Killing a timer inside its own handler works because the host sets the next due time
      // before calling the handler.
      killTimer(1);
      oneShotAt.push_back(os::tickCount64());
      setItemText(101, "filled");
    } else if (++ticks == 3) {
      killTimer(2);
    }
  }
  void onCommand(int id, Notify code) override {
    if (id == 100 && code == Notify::Clicked) {
      // Two nested wait cursors must count as a single show.
      WaitCursor wait;
      WaitCursor nested;
      // The dialog ends with 7 on Yes and 8 on any other answer.
      endDialog(messageBox("Sure?", "Timers", mb::kYesNo | mb::kIconQuestion) == kIdYes ? 7 : 8);
      return;
    }
    Dialog::onCommand(id, code);
  }
};

TEST_F(RuntimeTest, AModalRunFiresTimersOnThePlatformClockAndTakesQueuedInput) {
  TimerDialog d;
  host_.whenIdle([](Dialog& dialog) {
    // The default step pause of 500 ms lets the 250 ms timer fire before this step runs.
    EXPECT_EQ(dialog.itemText(101), "filled");  // the window settled before the user acts
    dialog.userClicked(100);
  });
  EXPECT_EQ(runModal(d), 7);  // the message box's default button: Yes
  EXPECT_EQ(d.oneShotAt, (std::vector<uint64_t>{testing::VirtualClock::kStartTick + 250}));
  ASSERT_EQ(host_.messages().size(), 1u);
  EXPECT_EQ(host_.messages()[0], (MessageBoxRequest{"Sure?", "Timers", mb::kYesNo | mb::kIconQuestion}));
  EXPECT_EQ(host_.waitCursorShows(), 1);  // nested wait cursors show it once
  EXPECT_FALSE(host_.waitCursorOn());
  EXPECT_FALSE(host_.stalled());
  EXPECT_EQ(d.timers().size(), 0u);  // a closed dialog keeps no timer
}

TEST_F(RuntimeTest, ARunWithNothingLeftToDoStallsAndClosesInsteadOfHanging) {
  TimerDialog d;
  host_.onMessageBox = [](const MessageBoxRequest&) { return kIdNo; };
  // No step is queued, so the kIdNo hook is never reached. The timers fire at 250, 1000, 2000 and
  // 3000. After that, no timer falls within the idle limit, so the run stalls and close ends it
  // with kIdCancel.
  EXPECT_EQ(runModal(d), kIdCancel);
  EXPECT_TRUE(host_.stalled());
  EXPECT_EQ(d.ticks, 3);  // the repeating timer ran until it stopped itself
  EXPECT_EQ(clock_.elapsed(), 3000u);  // nothing left to wait for: no clock spent
}

TEST_F(RuntimeTest, MessageBoxButtonSetsDefaultsAndWaysOut) {
  struct Case {
    uint32_t flags;
    std::vector<int> buttons;
    int enter;
    int escape;
  };
  const Case cases[] = {
      {mb::kOk | mb::kIconInformation, {kIdOk}, kIdOk, kIdOk},
      {mb::kOkCancel, {kIdOk, kIdCancel}, kIdOk, kIdCancel},
      {mb::kYesNoCancel | mb::kDefaultButton3, {kIdYes, kIdNo, kIdCancel}, kIdCancel, kIdCancel},
      {mb::kYesNo | mb::kDefaultButton2, {kIdYes, kIdNo}, kIdNo, 0},
      {mb::kAbortRetryIgnore, {kIdAbort, kIdRetry, kIdIgnore}, kIdAbort, 0},
      {mb::kRetryCancel | mb::kDefaultButton3, {kIdRetry, kIdCancel}, kIdRetry, kIdCancel},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(messageBoxButtons(c.flags), c.buttons) << c.flags;
    EXPECT_EQ(messageBoxDefaultResult(c.flags), c.enter) << c.flags;
    EXPECT_EQ(messageBoxEscapeResult(c.flags), c.escape) << c.flags;
  }
  // With no hook installed, kDefaultButton2 picks Cancel.
  EXPECT_EQ(messageBox(nullptr, "text", "caption", mb::kOkCancel | mb::kDefaultButton2), kIdCancel);
}

TEST_F(RuntimeTest, FileDialogsParseTheirFiltersAndAddTheDefaultExtension) {
  EXPECT_EQ(parseFileFilters("Veltrano Color Settings|*.scc||"),
            (std::vector<FileFilter>{{"Veltrano Color Settings", "*.scc"}}));
  // The length is passed explicitly because the literal has embedded NULs, which would cut a plain
  // C string at the first one.
  EXPECT_EQ(parseFileFilters(std::string_view("Icc Profile (*.icm;*.icc)\0*.icc;*.icm\0All\0*.*\0\0", 48)),
            (std::vector<FileFilter>{{"Icc Profile (*.icm;*.icc)", "*.icc;*.icm"}, {"All", "*.*"}}));
  // A description with no pattern after it yields no filter at all.
  EXPECT_TRUE(parseFileFilters("Only a description").empty());

  FileDialogRequest save;
  save.save = true;
  save.defaultExtension = "scc";
  save.filters = parseFileFilters("Veltrano Color Settings|*.scc||");
  // The extension is added only when the file name has none. The dot in "a.b" belongs to a
  // directory, so "warm" still gets ".scc".
  const char* answers[] = {"/tmp/warm", "/tmp/warm.scc", "/tmp/my.settings", "C:\\a.b\\warm"};
  const char* expected[] = {"/tmp/warm.scc", "/tmp/warm.scc", "/tmp/my.settings", "C:\\a.b\\warm.scc"};
  for (size_t i = 0; i < 4; ++i) {
    // The hook captures i by reference, which is fine because it is called within the same
    // iteration.
    host_.onFileDialog = [&](const FileDialogRequest&) { return FileDialogResult{answers[i], 0}; };
    EXPECT_EQ(fileDialog(nullptr, save).path, std::string(expected[i]));
  }
  host_.onFileDialog = nullptr;
  // With no hook, the result has no path and no extended error, the same as a cancelled dialog.
  const FileDialogResult cancelled = fileDialog(nullptr, save);
  EXPECT_FALSE(cancelled.path);
  EXPECT_EQ(cancelled.extendedError, 0u);
  // There are five recorded requests: the four answered ones plus the cancelled one.
  EXPECT_EQ(host_.fileDialogs().size(), 5u);
}

TEST_F(RuntimeTest, MenusAreFoundByIdentifierAtAnyDepth) {
  Menu menu{{MenuItem::item(32773, "Open Status Monitor"),
             MenuItem::popup("Font Size", {MenuItem::item(525, "Small"), MenuItem::item(526, "Medium")}),
             MenuItem::line(), MenuItem::item(500, "E&xit")}};
  EXPECT_TRUE(menu.check(526, true));
  EXPECT_TRUE(menu.find(526)->checked);
  EXPECT_FALSE(menu.check(999, true));
  // Looking up id 0 finds nothing.
  EXPECT_EQ(menu.find(0), nullptr);  // separators and headers carry no identifier
  host_.onPopupMenu = [](const Menu& m) { return m.items.back().id; };
  EXPECT_EQ(popupMenu(nullptr, menu, {10, 10}), 500);
}

TEST_F(RuntimeTest, ModelessWindowsRunInTheMessageLoopUntilQuit) {
  TimerDialog d;
  host_.showModeless(d, nullptr);
  // The step runs against the innermost open dialog, here the modeless one.
  host_.whenIdle([&](Dialog& active) {
    EXPECT_EQ(&active, &d);
    host_.destroyWindow(d);
    host_.postQuit(3);
  });
  // runMessageLoop clears quit_ on entry, so the quit has to be posted from inside the loop, as
  // this step does.
  EXPECT_EQ(host_.runMessageLoop(), 3);
  EXPECT_FALSE(d.attached());
  // The one-shot timer fired during the step pause, before the window was destroyed.
  EXPECT_EQ(d.itemText(101), "filled");
}

// A window that lives in the notification area: its icon's double click
// shows or hides it, a press on it starts a move.
class TrayWindow : public Dialog {
 public:
  TrayWindow() : Dialog(smallTemplate()) {}

 protected:
  bool onInit() override {
    // The icon is nullptr; the tip is what the test checks.
    host().setTrayIcon(*this, 1000, nullptr, "Veltrano Status Monitor");
    return true;
  }
  void onTray(int id, TrayEvent event) override {
    if (id == 1000 && event == TrayEvent::LeftDoubleClick) showWindow(!windowVisible());
  }
  void onCommand(int id, Notify code) override {
    if (id == 100 && code == Notify::Clicked) host().beginWindowDrag(*this);
  }
};

TEST_F(RuntimeTest, TrayIconsBelongToTheirWindowAndReportToIt) {
  TrayWindow w;
  host_.showModeless(w, nullptr);
  ASSERT_EQ(host_.trayIcons().size(), 1u);
  EXPECT_EQ(host_.trayIcons().begin()->second.tip, "Veltrano Status Monitor");
  w.trayEvent(1000, TrayEvent::LeftDoubleClick);
  EXPECT_FALSE(w.windowVisible());
  w.trayEvent(1000, TrayEvent::LeftDoubleClick);
  EXPECT_TRUE(w.windowVisible());
  w.userClicked(100);
  EXPECT_EQ(host_.windowDrags(), 1);
  host_.destroyWindow(w);
  // destroyWindow closes the window, which erases every tray icon it owns.
  EXPECT_TRUE(host_.trayIcons().empty());  // the icon goes with its window

  // Font family names are compared ignoring case.
  EXPECT_TRUE(host_.fontInstalled("arial"));
  EXPECT_FALSE(host_.fontInstalled("Tahoma"));
  host_.hasTray = false;
  TrayWindow without;
  host_.showModeless(without, nullptr);
  // With hasTray false, setTrayIcon refuses and records nothing.
  EXPECT_TRUE(host_.trayIcons().empty());
}

TEST_F(RuntimeTest, AWindowAskedToComeForwardSeesTheRequestOnce) {
  TimerDialog d;
  host_.open(d);
  ASSERT_NE(d.windowId(), 0u);
  // No request exists before setForegroundWindow. Each request is taken exactly once.
  EXPECT_FALSE(takeForegroundRequest(d.windowId()));
  EXPECT_TRUE(setForegroundWindow(d.windowId()));
  EXPECT_TRUE(takeForegroundRequest(d.windowId()));
  EXPECT_FALSE(takeForegroundRequest(d.windowId()));
  host_.close(d);
  // A closed window can no longer be brought forward.
  EXPECT_FALSE(setForegroundWindow(d.windowId()));
}

}  // namespace
}  // namespace q7310::ui
