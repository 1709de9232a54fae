/*
 * Runs dialogs without a screen. Dialogs get pixel geometry from fixed base units and are kept on
 * an open stack whose top receives the queued steps. A loop alternates between firing due timers
 * and running steps. Timers live in a map keyed by dialog and timer id: timerChanged fills and
 * clears it, and they fire one at a time, earliest first, with the clock advanced by sleeping
 * until each is due. Message boxes, file dialogs and menus are recorded, then answered by the
 * optional hooks or by fixed defaults. Closing a dialog first closes, recursively, every page
 * embedded in it.
 */
#include "platform/ui/scripted_host.h"

#include <algorithm>

#include "platform/os/clock.h"
#include "platform/os/paths.h"

namespace q7310::ui {

ScriptedHost::ScriptedHost() = default;
ScriptedHost::~ScriptedHost() = default;

void ScriptedHost::whenIdle(std::function<void(Dialog&)> step) { steps_.push_back(std::move(step)); }

void ScriptedHost::clearRecords() {
  messages_.clear();
  fileDialogs_.clear();
  changes_.clear();
  waitCursorShows_ = 0;
  beeps_ = 0;
  stalled_ = false;
}

void ScriptedHost::attachDialog(Dialog& dialog) {
  const DialogTemplate& t = dialog.dialogTemplate();
  const Size client{dialogUnitsToPixelsX(t.rect.width, kBaseUnits), dialogUnitsToPixelsY(t.rect.height, kBaseUnits)};
  const Rect area = workArea();
  Rect window{dialogUnitsToPixelsX(t.rect.x, kBaseUnits), dialogUnitsToPixelsY(t.rect.y, kBaseUnits), client.width,
              client.height};
  // A centered dialog is placed in the middle of the work area, clamped to the area's corner when
  // it is larger. Example: on the 1280-wide area a 300-pixel client gets x = (1280 - 300) / 2 =
  // 490.
  if ((t.styles & dialog_style::kCentered) != 0) {
    window.x = area.x + std::max(0, (area.width - client.width) / 2);
    window.y = area.y + std::max(0, (area.height - client.height) / 2);
  }
  dialog.attach(*this, kBaseUnits, window, client);
  open_.push_back(&dialog);
}

namespace {
// Static kinds never take focus; every other kind takes it only while it is enabled and visible.
bool takesFocus(const ControlState& c) {
  switch (c.kind) {
    case ControlKind::Label:
    case ControlKind::ValueBox:
    case ControlKind::Separator:
    case ControlKind::GroupBox:
    case ControlKind::Picture:
    case ControlKind::ProgressBar:
    case ControlKind::UpDown:
    case ControlKind::Tabs:
      return false;
    default:
      return c.enabled && c.visible;
  }
}

// Focus goes to the first control, in controlIds order, that can take it; when none can, no focus
// is set.
void focusFirst(Dialog& dialog) {
  for (int id : dialog.controlIds()) {
    if (takesFocus(*dialog.control(id))) {
      dialog.setFocus(id);
      return;
    }
  }
}
}  // namespace

void ScriptedHost::open(Dialog& dialog) {
  attachDialog(dialog);
  // The host sets first focus only when init returns true.
  if (dialog.deliverInit()) focusFirst(dialog);
}

void ScriptedHost::close(Dialog& dialog) {
  // Pages go with the window they are in.
  for (size_t i = 0; i < embedded_.size();) {
    if (embedded_[i].second == &dialog) {
      Dialog* child = embedded_[i].first;
      close(*child);
      i = 0;
    } else {
      ++i;
    }
  }
  // Drops this dialog's own entry when it is itself a page embedded in another.
  std::erase_if(embedded_, [&](const auto& e) { return e.first == &dialog; });
  std::erase_if(trayIcons_, [&](const auto& t) { return t.first.first == &dialog; });
  dialog.detach();
  open_.erase(std::remove(open_.begin(), open_.end(), &dialog), open_.end());
}

bool ScriptedHost::fireNextTimer(uint64_t limit) {
  auto next = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    // Picks the smallest due time within the limit. On a tie, the first in map order (dialog
    // pointer, then timer id) wins, because the comparison is strict.
    if (it->second.due <= limit && (next == timers_.end() || it->second.due < next->second.due)) next = it;
  }
  if (next == timers_.end()) return false;
  const uint64_t now = os::tickCount64();
  // Waits on the platform clock until the due time, so the handler sees the clock at its due tick.
  if (next->second.due > now) os::sleepMs(static_cast<uint32_t>(next->second.due - now));
  Dialog* dialog = next->first.first;
  const int id = next->first.second;
  // The next due time is set before the handler runs: it may kill or restart the timer.
  next->second.due = std::max(next->second.due, now) + next->second.period;
  dialog->timerFired(id);
  return true;
}

int ScriptedHost::runTimers(uint32_t ms) {
  // After the timers that fall due within the window, the remaining time is slept away, so the
  // clock always ends ms later.
  const uint64_t limit = os::tickCount64() + ms;
  int fired = 0;
  while (fireNextTimer(limit)) ++fired;
  const uint64_t now = os::tickCount64();
  if (now < limit) os::sleepMs(static_cast<uint32_t>(limit - now));
  return fired;
}

void ScriptedHost::loop(const std::function<bool()>& done, Dialog* modal) {
  uint64_t idleSince = os::tickCount64();
  while (!done()) {
    if (fireNextTimer(os::tickCount64())) continue;
    if (!steps_.empty()) {
      // Before each step the pause's timers fire, so the step acts on a settled window. If that
      // ends the run, the step stays queued.
      runTimers(stepPauseMs_);
      if (done()) break;
      Dialog* target = activeDialog();
      auto step = std::move(steps_.front());
      steps_.pop_front();
      // With no dialog open, the step is popped and dropped without running.
      if (target != nullptr) step(*target);
      idleSince = os::tickCount64();
      continue;
    }
    // With no step left, the loop waits for a timer up to the idle limit, measured from the last
    // step or from the start of the loop.
    if (fireNextTimer(idleSince + idleLimitMs_)) continue;
    stalled_ = true;
    // A message loop just quits. A modal dialog is asked to close, and is ended with kIdCancel
    // when that request leaves it running.
    if (modal == nullptr) {
      quit_ = true;
      break;
    }
    modal->closeRequested();
    if (!done()) modal->endDialog(kIdCancel);
  }
}

int ScriptedHost::runModal(Dialog& dialog, Dialog*) {
  open(dialog);
  // The result is read before close detaches the dialog.
  loop([&] { return dialog.ended(); }, &dialog);
  const int result = dialog.result();
  close(dialog);
  return result;
}

bool ScriptedHost::showModeless(Dialog& dialog, Dialog*) {
  open(dialog);
  return true;
}

bool ScriptedHost::embed(Dialog& child, Dialog& parent, Rect area) {
  // An embedded page gets its area as both window and client. It is not pushed on open_, so it
  // never receives steps, and it gets no first focus.
  child.attach(*this, kBaseUnits, area, {area.width, area.height});
  embedded_.emplace_back(&child, &parent);
  child.deliverInit();
  return true;
}

void ScriptedHost::destroyWindow(Dialog& dialog) { close(dialog); }

int ScriptedHost::runMessageLoop() {
  quit_ = false;
  loop([&] { return quit_; }, nullptr);
  return quitCode_;
}

void ScriptedHost::postQuit(int code) {
  quit_ = true;
  quitCode_ = code;
}

int ScriptedHost::messageBox(Dialog*, const MessageBoxRequest& request) {
  messages_.push_back(request);
  // Without a hook, the default button answers. runtime_test expects kIdCancel for kOkCancel with
  // kDefaultButton2.
  return onMessageBox ? onMessageBox(request) : messageBoxDefaultResult(request.flags);
}

FileDialogResult ScriptedHost::fileDialog(Dialog*, const FileDialogRequest& request) {
  fileDialogs_.push_back(request);
  // A default-constructed result carries no path, the same as a cancelled dialog.
  return onFileDialog ? onFileDialog(request) : FileDialogResult{};
}

int ScriptedHost::popupMenu(Dialog*, const Menu& menu, Point) { return onPopupMenu ? onPopupMenu(menu) : 0; }

void ScriptedHost::setWaitCursor(bool on) {
  // Only off-to-on transitions are counted, so nested or repeated on calls show the cursor once.
  if (on && !waitCursorOn_) ++waitCursorShows_;
  waitCursorOn_ = on;
}

void ScriptedHost::beep(uint32_t) { ++beeps_; }

bool ScriptedHost::fontInstalled(std::string_view family) {
  return std::any_of(installedFonts.begin(), installedFonts.end(),
                     [&](const std::string& f) { return os::equalsIgnoreCase(f, family); });
}

void ScriptedHost::beginWindowDrag(Dialog&) { ++windowDrags_; }

bool ScriptedHost::setTrayIcon(Dialog& owner, int trayId, std::shared_ptr<const Image> icon, std::string_view tip) {
  if (!hasTray) return false;
  // Setting an existing owner and id pair replaces its icon and tip.
  trayIcons_[{&owner, trayId}] = {std::move(icon), std::string(tip)};
  return true;
}

void ScriptedHost::removeTrayIcon(Dialog& owner, int trayId) { trayIcons_.erase({&owner, trayId}); }

void ScriptedHost::controlChanged(Dialog&, int id, Change what) { changes_.emplace_back(id, what); }

void ScriptedHost::windowChanged(Dialog&, WindowChange) {}

// A period of 0 stops the timer. Any other period starts or restarts it, first due one full period
// from now.
void ScriptedHost::timerChanged(Dialog& dialog, int timerId, uint32_t periodMs) {
  if (periodMs == 0) {
    timers_.erase({&dialog, timerId});
  } else {
    timers_[{&dialog, timerId}] = {periodMs, os::tickCount64() + periodMs};
  }
}

}  // namespace q7310::ui
