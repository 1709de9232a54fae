// The toolkit host: wxWidgets started once per process as a library (no
// main loop of its own until a program asks for one), dialogs built from
// templates, native message and file dialogs, timers, menus.
#include "platform/ui/toolkit_host.h"

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/fontenum.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/taskbar.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "platform/os/paths.h"
#include "platform/ui/wx/dialog_window.h"
#include "platform/ui/wx/own_controls.h"
#include "platform/ui/wx/screenshots.h"

namespace q7310::ui {
namespace wxhost {
namespace {

// Builds the string from a pointer and a length, so the view needs no terminating zero.
wxString wx(std::string_view s) { return wxString::FromUTF8(s.data(), s.size()); }

bool gScreenshotRun = false;
// createToolkitHost starts the toolkit only while this count is zero, and the destructor of the
// last WxHost cleans the toolkit up.
int gHosts = 0;  // hosts alive; the toolkit stops with the last

// Installed as the toolkit's assert handler. It writes and flushes the failure; in a screenshot
// run it ends the process with 125, set apart from the watchdog's 124, and otherwise it returns
// and the program goes on.
void onAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
  std::fprintf(stderr, "toolkit assertion %s in %s (%s:%d): %s\n", static_cast<const char*>(cond.utf8_str()),
               static_cast<const char*>(func.utf8_str()), static_cast<const char*>(file.utf8_str()), line,
               static_cast<const char*>(msg.utf8_str()));
  std::fflush(stderr);
  if (gScreenshotRun) _exit(125);  // a run that asserts must not hang on the toolkit's own dialog
}

class HostApp : public wxApp {
 public:
  bool OnInit() override {
    // Closing the last top-level window does not end a running main loop; postQuit ends it.
    SetExitOnFrameDelete(false);
    return true;
  }
};

// Platform dialog controls are compact; the desktop theme's paddings would
// push them past the places the templates give them.
void compactLook() {
  // Applied to the default screen at application priority, so these rules win over the theme's.
  static const char kCss[] =
      "button { min-height: 0; min-width: 0; padding: 1px 6px; }"
      "combobox button.combo { min-height: 0; padding-top: 0; padding-bottom: 0; }"
      "combobox entry { min-height: 0; padding-top: 0; padding-bottom: 0; }"
      "entry { min-height: 0; padding-top: 0; padding-bottom: 0; }"
      "spinbutton button { min-height: 0; min-width: 0; padding: 0 2px; }"
      "checkbutton, radiobutton { min-height: 0; padding-top: 0; padding-bottom: 0; }"
      "scale { min-height: 0; padding-top: 0; padding-bottom: 0; }"
      "list row { min-height: 0; padding-top: 0; padding-bottom: 0; }";
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen's style context holds its own reference, so dropping this one keeps the provider in
  // use.
  g_object_unref(provider);
}

class WxHost;

// A notification area icon whose clicks go to its owner's model.
class TrayIcon : public wxTaskBarIcon {
 public:
  TrayIcon(Dialog& owner, int id) {
    // The owner is captured by reference; releaseChildren and removeTrayIcon remove a dialog's
    // icons when it goes away.
    Bind(wxEVT_TASKBAR_LEFT_UP, [&owner, id](wxTaskBarIconEvent&) { owner.trayEvent(id, TrayEvent::LeftButtonUp); });
    Bind(wxEVT_TASKBAR_LEFT_DCLICK,
         [&owner, id](wxTaskBarIconEvent&) { owner.trayEvent(id, TrayEvent::LeftDoubleClick); });
    Bind(wxEVT_TASKBAR_RIGHT_UP, [&owner, id](wxTaskBarIconEvent&) { owner.trayEvent(id, TrayEvent::RightButtonUp); });
  }
};

class DialogTimer : public wxTimer {
 public:
  DialogTimer(Dialog& dialog, int id) : dialog_(dialog), id_(id) {}
  // The id tells the dialog which of its timers fired.
  void Notify() override { dialog_.timerFired(id_); }

 private:
  Dialog& dialog_;
  int id_;
};

// Brings windows forward when another process asks for it.
class ForegroundWatch : public wxTimer {
 public:
  // This holds a reference to the host's map, so windows added or removed are seen on the next 250
  // ms poll.
  explicit ForegroundWatch(std::map<Dialog*, DialogWindow*>& windows) : windows_(windows) { Start(250); }
  void Notify() override {
    for (auto& [model, window] : windows_) {
      // A model with window id 0 is skipped. For the others, a pending request shows and raises
      // the window and asks for the user's attention.
      if (model->windowId() != 0 && takeForegroundRequest(model->windowId())) {
        window->Show();
        window->Raise();
        window->RequestUserAttention();
      }
    }
  }

 private:
  std::map<Dialog*, DialogWindow*>& windows_;
};

class WxHost : public Host {
 public:
  WxHost() {
    if (const char* folder = std::getenv("Q7310_UI_SCREENSHOTS"); folder != nullptr && *folder != '\0') {
      unsigned seconds = 60;
      // An unset, unparsable or non-positive value keeps 60 s: "abc" and "-5" give 60, and "90"
      // gives 90.
      if (const char* w = std::getenv("Q7310_UI_WATCHDOG"); w != nullptr && std::atoi(w) > 0) seconds = std::atoi(w);
      screenshots_ = std::make_unique<Screenshots>(folder, seconds);
      gScreenshotRun = true;
    }
    foreground_ = std::make_unique<ForegroundWatch>(windows_);
  }

  ~WxHost() override {
    // Icons are removed first to clear the notification area. Timers are stopped and freed before
    // the toolkit can be cleaned up.
    for (auto& [key, icon] : trayIcons_) icon->RemoveIcon();
    trayIcons_.clear();
    foreground_.reset();
    timers_.clear();
    retired_.clear();
    screenshots_.reset();
    if (--gHosts == 0) wxEntryCleanup();
  }

  int runModal(Dialog& dialog, Dialog* owner) override {
    // This frees the timers retired since the last modal run.
    retired_.clear();
    auto* window = new DialogWindow(dialog, windowOf(owner));
    // The window is registered before attach and deliverInit, so control changes made during init
    // find its panel. When init ends the dialog, the window is never shown.
    windows_[&dialog] = window;
    panels_[&dialog] = window->panel();
    dialog.attach(*this, window->units(), window->windowRect(), window->clientSizeOfModel());
    window->setModal(true);
    dialog.deliverInit();
    if (!dialog.ended()) {
      if (screenshots_) screenshots_->watch(window);
      // shown() is deferred until the modal loop is running, and ShowModal blocks until the dialog
      // ends.
      window->CallAfter([window] { window->shown(); });
      window->ShowModal();
      // forget runs before the window is deleted, so Notify never reaches a freed window.
      if (screenshots_) screenshots_->forget(window);
    }
    const int result = dialog.result();
    // The result is read before the teardown. Children are released and both maps cleared before
    // the delete, so no entry keeps pointing at the window.
    releaseChildren(dialog);
    dialog.detach();
    windows_.erase(&dialog);
    panels_.erase(&dialog);
    delete window;
    return result;
  }

  // The window is registered and watched even when the model keeps it hidden. It lives until
  // destroyWindow.
  bool showModeless(Dialog& dialog, Dialog* owner) override {
    auto* window = new DialogWindow(dialog, windowOf(owner));
    windows_[&dialog] = window;
    panels_[&dialog] = window->panel();
    dialog.attach(*this, window->units(), window->windowRect(), window->clientSizeOfModel());
    dialog.deliverInit();
    if (dialog.windowVisible()) {
      window->Show();
      window->shown();
    }
    if (screenshots_) screenshots_->watch(window);
    return true;
  }

  bool embed(Dialog& child, Dialog& parent, Rect area) override {
    auto it = panels_.find(&parent);
    DialogWindow* top = topLevelOf(parent);
    // This fails when the parent has no panel or no top-level window. The page uses the top-level
    // window's font and units, and parents_ records the link so that topLevelOf and
    // releaseChildren can follow it.
    if (it == panels_.end() || top == nullptr) return false;
    auto* panel = new ControlPanel(it->second, child, top->font(), top->units(), wxPoint(area.x, area.y),
                                   wxSize(area.width, area.height));
    panels_[&child] = panel;
    parents_[&child] = &parent;
    child.attach(*this, top->units(), area, {area.width, area.height});
    child.deliverInit();
    return true;
  }

  void destroyWindow(Dialog& dialog) override {
    // Embedded pages are found first, through parents_. A dialog in neither map is ignored.
    if (auto p = parents_.find(&dialog); p != parents_.end()) {
      ControlPanel* panel = panels_[&dialog];
      releaseChildren(dialog);
      dialog.detach();
      panels_.erase(&dialog);
      parents_.erase(p);
      panel->Destroy();
      return;
    }
    auto it = windows_.find(&dialog);
    if (it == windows_.end()) return;
    DialogWindow* window = it->second;
    if (screenshots_) screenshots_->forget(window);
    releaseChildren(dialog);
    dialog.detach();
    windows_.erase(it);
    panels_.erase(&dialog);
    window->Destroy();
  }

  int runMessageLoop() override {
    // Resetting the code means a loop ended by anything other than postQuit returns 0.
    quitCode_ = 0;
    wxTheApp->MainLoop();
    return quitCode_;
  }

  void postQuit(int code) override {
    quitCode_ = code;
    wxTheApp->ExitMainLoop();
  }

  int messageBox(Dialog* owner, const MessageBoxRequest& request) override {
    const uint32_t buttons = request.flags & mb::kButtonMask;
    long style = 0;
    // Every button set is mapped onto the nearest wx style: Retry/Cancel uses OK/Cancel with new
    // labels, and Abort/Retry/Ignore uses Yes/No/Cancel with new labels.
    switch (buttons) {
      case mb::kOkCancel:
      case mb::kRetryCancel: style = wxOK | wxCANCEL; break;
      case mb::kYesNo: style = wxYES_NO; break;
      case mb::kYesNoCancel:
      case mb::kAbortRetryIgnore: style = wxYES_NO | wxCANCEL; break;
      default: style = wxOK; break;
    }
    switch (request.flags & mb::kIconMask) {
      case mb::kIconError: style |= wxICON_ERROR; break;
      case mb::kIconQuestion: style |= wxICON_QUESTION; break;
      case mb::kIconWarning: style |= wxICON_WARNING; break;
      case mb::kIconInformation: style |= wxICON_INFORMATION; break;
      default: break;
    }
    const std::vector<int> results = messageBoxButtons(request.flags);
    // wx's default changes only when the requested default is not the first button. With Yes/No
    // styles, a default other than Cancel becomes No, and otherwise the default becomes Cancel;
    // for example, Yes/No/Cancel with No as the default gives wxNO_DEFAULT.
    if ((request.flags & mb::kDefaultMask) != 0 && messageBoxDefaultResult(request.flags) != results.front()) {
      style |= (style & wxYES_NO) != 0 && messageBoxDefaultResult(request.flags) != kIdCancel ? wxNO_DEFAULT
                                                                                                : wxCANCEL_DEFAULT;
    }
    // A task-modal box gets no parent window.
    wxWindow* parent = (request.flags & mb::kTaskModal) != 0 ? nullptr : windowOf(owner);
    wxMessageDialog box(parent, wx(request.text), wx(request.caption), style);
    if (buttons == mb::kAbortRetryIgnore) box.SetYesNoCancelLabels("&Abort", "&Retry", "&Ignore");
    if (buttons == mb::kRetryCancel) box.SetOKCancelLabels("&Retry", "Cancel");
    if (screenshots_) screenshots_->nativeOpened("message", request.caption, request.text);
    const int answer = box.ShowModal();
    if (screenshots_) screenshots_->nativeClosed();
    // Answers map back by position: OK or Yes gives the first id, No the second, and Cancel the
    // third in Yes/No/Cancel styles or the second in OK/Cancel styles. For example, Ignore in
    // Abort/Retry/Ignore returns wxID_CANCEL and so gives at(2).
    auto at = [&](size_t i) { return i < results.size() ? results[i] : 0; };
    int result = 0;
    if (answer == wxID_OK || answer == wxID_YES) result = at(0);
    else if (answer == wxID_NO) result = at(1);
    else if ((style & wxYES_NO) != 0) result = (style & wxCANCEL) != 0 ? at(2) : 0;
    else result = (style & wxCANCEL) != 0 ? at(1) : 0;
    // When no position matched, the escape result is used, and failing that the default result.
    if (result == 0) result = messageBoxEscapeResult(request.flags);
    if (result == 0) result = messageBoxDefaultResult(request.flags);
    return result;
  }

  FileDialogResult fileDialog(Dialog* owner, const FileDialogRequest& request) override {
    wxString wildcard;
    // Filters are joined in description|patterns pairs: {"Text","*.txt"} and {"All","*.*"} give
    // "Text|*.txt|All|*.*".
    for (const FileFilter& f : request.filters) {
      if (!wildcard.empty()) wildcard += "|";
      wildcard += wx(f.description) + "|" + wx(f.patterns);
    }
    std::string folder = request.initialFolder.empty() ? std::string() : os::mapPath(request.initialFolder).string();
    std::string name = request.fileName;
    // A directory part in fileName gives the folder only when initialFolder is empty, and it is
    // always stripped from the name: "logs\\run.txt" gives the folder mapPath("logs") and the name
    // "run.txt".
    if (const size_t slash = name.find_last_of("/\\"); slash != std::string::npos) {
      if (folder.empty()) folder = os::mapPath(name.substr(0, slash)).string();
      name = name.substr(slash + 1);
    }
    long style = request.save ? wxFD_SAVE : wxFD_OPEN;
    if ((request.flags & fd::kOverwritePrompt) != 0) style |= wxFD_OVERWRITE_PROMPT;
    if ((request.flags & fd::kFileMustExist) != 0) style |= wxFD_FILE_MUST_EXIST;
    const std::string title = !request.title.empty() ? request.title : request.save ? "Save As" : "Open";
    wxFileDialog dialog(windowOf(owner), wx(title), wx(folder), wx(name),
                        wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wildcard, style);
    if (screenshots_) screenshots_->nativeOpened("file", title, folder);
    const int answer = dialog.ShowModal();
    if (screenshots_) screenshots_->nativeClosed();
    // Any answer other than OK yields an empty result.
    if (answer != wxID_OK) return {};
    return {std::string(dialog.GetPath().utf8_str()), 0};
  }

  int popupMenu(Dialog* owner, const Menu& menu, Point screen) override {
    wxWindow* window = windowOf(owner);
    if (window == nullptr) return 0;
    std::map<int, int> ids;
    // Items get fresh wx ids above wxID_HIGHEST. Dismissing the menu returns an id absent from
    // ids, so the caller gets 0, as it does when there is no window.
    int next = wxID_HIGHEST + 1;
    wxMenu popup;
    fill(popup, menu.items, ids, next);
    const int chosen = window->GetPopupMenuSelectionFromUser(popup, window->ScreenToClient(wxPoint(screen.x, screen.y)));
    auto it = ids.find(chosen);
    return it == ids.end() ? 0 : it->second;
  }

  void setWaitCursor(bool on) override {
    if (on) wxBeginBusyCursor();
    else if (wxIsBusy()) wxEndBusyCursor();
  }

  void beep(uint32_t) override { wxBell(); }

  Rect workArea() override {
    const wxRect r = wxGetClientDisplayRect();
    return {r.x, r.y, r.width, r.height};
  }

  Point cursorPosition() override {
    const wxPoint p = wxGetMousePosition();
    return {p.x, p.y};
  }

  bool fontInstalled(std::string_view family) override {
    return wxFontEnumerator::IsValidFacename(wx(family));
  }

  void beginWindowDrag(Dialog& dialog) override {
    DialogWindow* window = find(dialog);
    if (window == nullptr) return;
    const wxPoint p = wxGetMousePosition();
    // The move drag starts for mouse button 1 at the current pointer position.
    gtk_window_begin_move_drag(GTK_WINDOW(window->GetHandle()), 1, p.x, p.y, GDK_CURRENT_TIME);
  }

  bool setTrayIcon(Dialog& owner, int trayId, std::shared_ptr<const Image> icon, std::string_view tip) override {
    if (!wxTaskBarIcon::IsAvailable()) return false;
    // The icon object is made once per owner and tray id; later calls change only the picture and
    // the tip. A null or empty image gives an empty wxIcon.
    auto& slot = trayIcons_[{&owner, trayId}];
    if (!slot) slot = std::make_unique<TrayIcon>(owner, trayId);
    wxIcon wxicon;
    if (icon && !icon->empty()) wxicon.CopyFromBitmap(wxBitmap(toWxImage(*icon)));
    return slot->SetIcon(wxicon, wx(tip));
  }

  void removeTrayIcon(Dialog& owner, int trayId) override {
    auto it = trayIcons_.find({&owner, trayId});
    if (it == trayIcons_.end()) return;
    it->second->RemoveIcon();
    trayIcons_.erase(it);
  }

  void controlChanged(Dialog& dialog, int id, Change what) override {
    // Changes for dialogs that have no panel are dropped.
    if (auto it = panels_.find(&dialog); it != panels_.end()) it->second->apply(id, what);
  }

  void windowChanged(Dialog& dialog, WindowChange what) override {
    if (DialogWindow* w = find(dialog)) {
      w->applyWindow(what);
      return;
    }
    auto it = panels_.find(&dialog);
    if (it == panels_.end()) return;
    // An embedded page: only its place and visibility are its own.
    ControlPanel* panel = it->second;
    panel->touched();
    // Embedded pages react only to Visible, Rect and Redraw; any other change just marks the panel
    // as touched.
    if (what == WindowChange::Visible) panel->Show(dialog.windowVisible());
    if (what == WindowChange::Rect) {
      const Rect r = dialog.windowRect();
      panel->SetSize(r.x, r.y, r.width, r.height);
    }
    if (what == WindowChange::Redraw) panel->Refresh();
  }

  void timerChanged(Dialog& dialog, int timerId, uint32_t periodMs) override {
    const auto key = std::make_pair(&dialog, timerId);
    auto it = timers_.find(key);
    if (periodMs == 0) {
      if (it == timers_.end()) return;
      it->second->Stop();
      // It may be the timer whose handler is running: keep it until later.
      retired_.push_back(std::move(it->second));
      timers_.erase(it);
      return;
    }
    // A timer is made on first use. Starting a running wxTimer restarts it with the new period.
    if (it == timers_.end()) it = timers_.emplace(key, std::make_unique<DialogTimer>(dialog, timerId)).first;
    it->second->Start(static_cast<int>(periodMs));
  }

 private:
  DialogWindow* find(Dialog& dialog) {
    auto it = windows_.find(&dialog);
    return it == windows_.end() ? nullptr : it->second;
  }

  wxWindow* windowOf(Dialog* owner) {
    if (owner != nullptr) {
      if (DialogWindow* w = topLevelOf(*owner)) return w;
    }
    return nullptr;
  }

  // The top-level window a dialog is in (itself, or the one its page is in).
  DialogWindow* topLevelOf(Dialog& dialog) {
    Dialog* d = &dialog;
    // This climbs parents_ to the root: for page C in page B in window A it goes C, B, A and
    // returns find(A).
    for (auto p = parents_.find(d); p != parents_.end(); p = parents_.find(d)) d = p->second;
    return find(*d);
  }

  // Detaches the pages embedded in parent (their windows go with the parent's),
  // and takes the parent's tray icons away.
  void releaseChildren(Dialog& parent) {
    // erase returns the next iterator, so the walk goes on after each removal.
    for (auto it = trayIcons_.begin(); it != trayIcons_.end();) {
      if (it->first.first == &parent) {
        it->second->RemoveIcon();
        it = trayIcons_.erase(it);
      } else {
        ++it;
      }
    }
    // Children are collected first because the recursion erases from parents_. Depth first,
    // grandchildren are detached before their parents.
    std::vector<Dialog*> children;
    for (const auto& [child, p] : parents_) {
      if (p == &parent) children.push_back(child);
    }
    for (Dialog* child : children) {
      releaseChildren(*child);
      child->detach();
      panels_.erase(child);
      parents_.erase(child);
    }
  }

  // next is shared by the whole tree, so ids stay unique across submenus. Separators and submenus
  // take no id, and each submenu passes to its parent menu through AppendSubMenu.
  static void fill(wxMenu& target, const std::vector<MenuItem>& items, std::map<int, int>& ids, int& next) {
    for (const MenuItem& item : items) {
      if (item.separator) {
        target.AppendSeparator();
      } else if (!item.submenu.empty()) {
        auto* sub = new wxMenu;
        fill(*sub, item.submenu, ids, next);
        target.AppendSubMenu(sub, wx(item.text));
      } else {
        const int id = next++;
        ids[id] = item.id;
        wxMenuItem* added = target.Append(id, wx(item.text), wxEmptyString, item.checked ? wxITEM_CHECK : wxITEM_NORMAL);
        if (item.checked) added->Check(true);
        added->Enable(item.enabled);  // GTK menus have no bold default item
      }
    }
  }

  std::map<Dialog*, DialogWindow*> windows_;
  std::map<Dialog*, ControlPanel*> panels_;  // every dialog shown, top-level or embedded
  std::map<Dialog*, Dialog*> parents_;       // embedded dialog -> the one it is in
  std::map<std::pair<Dialog*, int>, std::unique_ptr<TrayIcon>> trayIcons_;
  std::map<std::pair<Dialog*, int>, std::unique_ptr<DialogTimer>> timers_;
  std::vector<std::unique_ptr<DialogTimer>> retired_;
  std::unique_ptr<Screenshots> screenshots_;
  std::unique_ptr<ForegroundWatch> foreground_;
  int quitCode_ = 0;
};

}  // namespace
}  // namespace wxhost

std::unique_ptr<Host> createToolkitHost(std::string* error) {
  // DISPLAY is checked, and the assert handler and app instance are installed before wxEntryStart,
  // only for the first host. argc and argv are static so they outlive this call.
  if (wxhost::gHosts == 0) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
      if (error != nullptr) *error = "There is no display to show windows on (DISPLAY is not set).";
      return nullptr;
    }
    wxSetAssertHandler(wxhost::onAssert);
    wxApp::SetInstance(new wxhost::HostApp);
    static int argc = 1;
    static char name[] = "q7310";
    static char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
      if (error != nullptr) *error = std::string("The display ") + display + " cannot be opened.";
      return nullptr;
    }
    // The PNG handler makes SaveFile work for screenshot pictures.
    wxImage::AddHandler(new wxPNGHandler);
    wxhost::compactLook();
  }
  // Every host created increments the count, including those made while the toolkit already runs.
  ++wxhost::gHosts;
  return std::make_unique<wxhost::WxHost>();
}

}  // namespace q7310::ui
