// The host: what shows dialogs for real (the toolkit host) or for tests (the
// scripted host). The runtime's services that need a screen -- modal and
// modeless windows, message boxes, file dialogs, popup menus, the wait
// cursor, the bell -- go through the process's host, so a dialog's code never
// depends on which one runs it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/ui/api.h"
#include "platform/ui/dialog.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"

namespace q7310::ui {

class Q7310_UI_API Host {
 public:
  virtual ~Host();

  // Shows the dialog modally (above owner, or on its own), delivers init,
  // and runs until the dialog ends; returns the result it ended with.
  virtual int runModal(Dialog& dialog, Dialog* owner) = 0;
  // Shows a modeless window that lives until destroyWindow.
  virtual bool showModeless(Dialog& dialog, Dialog* owner) = 0;
  // Shows a dialog inside another's client area at area (pixels), as a page
  // of a property sheet or wizard; delivers its init. It lives until
  // destroyWindow (or its parent ends).
  virtual bool embed(Dialog& child, Dialog& parent, Rect area) = 0;
  virtual void destroyWindow(Dialog& dialog) = 0;
  // Runs the message loop until postQuit; returns its code.
  virtual int runMessageLoop() = 0;
  virtual void postQuit(int code) = 0;

  virtual int messageBox(Dialog* owner, const MessageBoxRequest& request) = 0;
  // The name as the user chose it (completion is the runtime's, fileDialog below).
  virtual FileDialogResult fileDialog(Dialog* owner, const FileDialogRequest& request) = 0;
  // The chosen item's identifier, 0 when the menu was dismissed.
  virtual int popupMenu(Dialog* owner, const Menu& menu, Point screen) = 0;
  virtual void setWaitCursor(bool on) = 0;
  virtual void beep(uint32_t type) = 0;
  // The desktop area not taken by panels, in screen pixels.
  virtual Rect workArea() = 0;
  // The mouse pointer's place on the screen.
  virtual Point cursorPosition() = 0;
  // Whether a font family of that name is installed.
  virtual bool fontInstalled(std::string_view family) = 0;
  // Lets the user move the window with the mouse as by its caption, from a
  // button press on it (windows without a caption).
  virtual void beginWindowDrag(Dialog& dialog) = 0;

  // Icons in the notification area, owned by a window whose model gets what
  // the user does to them (Dialog::onTray). Setting an existing one changes
  // its picture and tip. False when the desktop has no notification area.
  virtual bool setTrayIcon(Dialog& owner, int trayId, std::shared_ptr<const Image> icon, std::string_view tip) = 0;
  virtual void removeTrayIcon(Dialog& owner, int trayId) = 0;

  // The view side: the model reports what changed.
  virtual void controlChanged(Dialog& dialog, int id, Change what) = 0;
  virtual void windowChanged(Dialog& dialog, WindowChange what) = 0;
  // A timer started (periodMs > 0) or stopped (0).
  virtual void timerChanged(Dialog& dialog, int timerId, uint32_t periodMs) = 0;
};

// The process's host. Without one set, a scripted host answers (every
// message box with its default button, no file chosen), so code that runs
// without a screen never blocks.
Q7310_UI_API Host& currentHost();
// Sets the process's host (nullptr: back to the fallback). The caller keeps
// it alive while it is set.
Q7310_UI_API void setCurrentHost(Host* host);

// Runs a dialog modally on the process's host.
Q7310_UI_API int runModal(Dialog& dialog, Dialog* owner = nullptr);
Q7310_UI_API int messageBox(Dialog* owner, std::string_view text, std::string_view caption, uint32_t flags);
// A file dialog; the chosen name gets the default extension when it has none.
Q7310_UI_API FileDialogResult fileDialog(Dialog* owner, const FileDialogRequest& request);
Q7310_UI_API int popupMenu(Dialog* owner, const Menu& menu, Point screen);
// The bell; type is a message box icon (0 for the simple beep).
Q7310_UI_API void beep(uint32_t type = 0);

// Shows the wait cursor while it lives; nested ones keep it until the
// outermost ends.
class Q7310_UI_API WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
  static int depth();
};

}  // namespace q7310::ui
