// A host without a screen, for tests and for programs that run without a
// display: dialogs run on the platform clock (the virtual clock in tests),
// message boxes, file dialogs and menus are answered by hooks, and user
// input comes from steps the test queues.
//
// A modal run delivers init, then repeats: fire the timers that are due; run
// the next queued step, after letting the timers of a short pause fire (the
// user acts on a window that has settled); else move the clock to the next
// timer. When no step is left and no timer fires within the idle limit, the
// run counts as stalled: the dialog is asked to close (and ended with
// kIdCancel if it does not), so a test never hangs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/api.h"
#include "platform/ui/host.h"

namespace q7310::ui {

class Q7310_UI_API ScriptedHost : public Host {
 public:
  ScriptedHost();
  ~ScriptedHost() override;

  // Answers. Defaults: a message box's default button, no file, no menu item.
  std::function<int(const MessageBoxRequest&)> onMessageBox;
  std::function<FileDialogResult(const FileDialogRequest&)> onFileDialog;
  std::function<int(const Menu&)> onPopupMenu;

  // The desktop as tests set it up.
  Point cursor{640, 512};
  std::vector<std::string> installedFonts{"Arial", "Liberation Sans", "DejaVu Sans"};
  bool hasTray = true;

  struct TrayIcon {
    std::shared_ptr<const Image> icon;
    std::string tip;
  };
  // The tray icons shown, by owner and identifier.
  const std::map<std::pair<Dialog*, int>, TrayIcon>& trayIcons() const { return trayIcons_; }
  int windowDrags() const { return windowDrags_; }

  // Queues a step of user input for the innermost running dialog.
  void whenIdle(std::function<void(Dialog&)> step);
  // How long a modal run waits for a timer once no step is left.
  void setIdleLimit(uint32_t ms) { idleLimitMs_ = ms; }
  // The clock time that passes before each step (timers falling due in it fire).
  void setStepPause(uint32_t ms) { stepPauseMs_ = ms; }
  // The innermost open dialog, nullptr when none is open.
  Dialog* activeDialog() const { return open_.empty() ? nullptr : open_.back(); }

  // Opens a dialog without a modal loop (attach and init), for tests that
  // drive it step by step; close detaches it.
  void open(Dialog& dialog);
  void close(Dialog& dialog);
  // Fires the timers of open dialogs that fall due within ms, moving the
  // platform clock to each due time; returns the number fired.
  int runTimers(uint32_t ms);

  // What happened.
  const std::vector<MessageBoxRequest>& messages() const { return messages_; }
  const std::vector<FileDialogRequest>& fileDialogs() const { return fileDialogs_; }
  int waitCursorShows() const { return waitCursorShows_; }
  bool waitCursorOn() const { return waitCursorOn_; }
  int beeps() const { return beeps_; }
  bool stalled() const { return stalled_; }
  // Every change the dialogs reported, as (control, change) pairs.
  const std::vector<std::pair<int, Change>>& changes() const { return changes_; }
  void clearRecords();

  // Host
  int runModal(Dialog& dialog, Dialog* owner) override;
  bool showModeless(Dialog& dialog, Dialog* owner) override;
  bool embed(Dialog& child, Dialog& parent, Rect area) override;
  void destroyWindow(Dialog& dialog) override;
  int runMessageLoop() override;
  void postQuit(int code) override;
  int messageBox(Dialog* owner, const MessageBoxRequest& request) override;
  FileDialogResult fileDialog(Dialog* owner, const FileDialogRequest& request) override;
  int popupMenu(Dialog* owner, const Menu& menu, Point screen) override;
  void setWaitCursor(bool on) override;
  void beep(uint32_t type) override;
  Rect workArea() override { return {0, 0, 1280, 984}; }
  Point cursorPosition() override { return cursor; }
  bool fontInstalled(std::string_view family) override;
  void beginWindowDrag(Dialog& dialog) override;
  bool setTrayIcon(Dialog& owner, int trayId, std::shared_ptr<const Image> icon, std::string_view tip) override;
  void removeTrayIcon(Dialog& owner, int trayId) override;
  void controlChanged(Dialog& dialog, int id, Change what) override;
  void windowChanged(Dialog& dialog, WindowChange what) override;
  void timerChanged(Dialog& dialog, int timerId, uint32_t periodMs) override;

  static constexpr BaseUnits kBaseUnits{6, 13};

 private:
  struct Timer {
    uint32_t period;
    uint64_t due;
  };
  void attachDialog(Dialog& dialog);
  // Fires the earliest timer due at or before limit; false when none is.
  bool fireNextTimer(uint64_t limit);
  // Runs until done() or stalled; used by modal runs (with their dialog) and
  // the message loop (without).
  void loop(const std::function<bool()>& done, Dialog* modal);

  std::deque<std::function<void(Dialog&)>> steps_;
  std::vector<Dialog*> open_;
  std::vector<std::pair<Dialog*, Dialog*>> embedded_;  // child, parent
  std::map<std::pair<Dialog*, int>, Timer> timers_;
  std::vector<MessageBoxRequest> messages_;
  std::vector<FileDialogRequest> fileDialogs_;
  std::vector<std::pair<int, Change>> changes_;
  uint32_t idleLimitMs_ = 60000;
  uint32_t stepPauseMs_ = 500;
  int waitCursorShows_ = 0;
  bool waitCursorOn_ = false;
  int beeps_ = 0;
  bool stalled_ = false;
  std::map<std::pair<Dialog*, int>, TrayIcon> trayIcons_;
  int windowDrags_ = 0;
  bool quit_ = false;
  int quitCode_ = 0;
};

}  // namespace q7310::ui
