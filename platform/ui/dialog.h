// The dialog model: the state of a dialog's controls and the handling of
// their events, without any toolkit. A dialog of the system derives from
// Dialog and overrides the handlers; inside them it calls the platform-shaped
// functions below (set and get item text and numbers, enable, show, check,
// list add/select/get, send a command, timers, end the dialog), so its code
// reads like the dialog's description.
//
// A host (host.h) shows the dialog: it attaches itself, turns the template
// into controls, reflects every change the model reports, and delivers the
// user's input through the "input" functions. Tests call the same input
// functions, so the logic runs the same with or without a display.
//
// A Dialog is used from one thread (the host's user-interface thread).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/api.h"
#include "platform/ui/canvas.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/message_box.h"
#include "platform/ui/types.h"
#include "platform/ui/windows.h"

namespace q7310::ui {

class Host;

// Notification codes of a command.
enum class Notify : uint8_t {
  Clicked,        // buttons, check boxes, radio buttons, clickable labels
  DoubleClicked,  // list boxes, clickable labels
  EditChange,     // an edit's text changed (by the user or by the program)
  SetFocus,
  KillFocus,      // edits and lists lost the focus
  SelChange,      // a list's selection changed
  SelEndOk,       // a drop-down list's choice was taken
  SelEndCancel,
  DropDown,
  CloseUp,
};
Q7310_UI_API std::string_view notifyName(Notify code);

enum class TrackAction : uint8_t {
  Drag,  // the thumb is being dragged
  End,   // tracking ended (mouse released, or after a key or page step)
  Step,  // a key, page or click moved the position
};

// What changed, for the host that shows it.
enum class Change : uint8_t {
  Text, Enabled, Visible, Check, Items, Selection, Range, Position, Colors, Font, Image, Rect, Redraw, RedrawNow, Focus,
};
enum class WindowChange : uint8_t { Title, Icon, Rect, Visible, Opacity, Ended, Redraw };

// What the user did to a tray icon.
enum class TrayEvent : uint8_t { LeftButtonUp, LeftDoubleClick, RightButtonUp };

struct ControlState {
  ControlKind kind = ControlKind::Label;
  uint32_t styles = 0;
  Rect rect;  // pixels, in the dialog's client area
  std::string text;
  bool enabled = true;
  bool visible = true;
  int check = 0;  // 0 clear, 1 checked, 2 indeterminate
  std::vector<std::string> items;
  std::vector<intptr_t> itemData;
  int selection = -1;
  int rangeMin = 0;
  int rangeMax = 100;
  int position = 0;
  int tickFrequency = 0;
  std::optional<Color> background;
  std::optional<Color> textColor;
  std::optional<Font> font;
  std::shared_ptr<const Image> image;
};

class Q7310_UI_API Dialog {
 public:
  explicit Dialog(DialogTemplate dialogTemplate);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  const DialogTemplate& dialogTemplate() const { return template_; }
  // The control's state; nullptr for an identifier the dialog does not have.
  const ControlState* control(int id) const;
  // Identifiers of the controls in template order (each once; labels without one left out).
  std::vector<int> controlIds() const;

  // ---- Items: text and numbers ----
  // Sets a control's text; an edit reports the change (EditChange) as the
  // platform does, even when the program made it (a combo box's edit field
  // reports only the user's changes).
  void setItemText(int id, std::string_view text);
  std::string itemText(int id) const;
  void setItemInt(int id, int64_t value, bool isSigned = true);
  // The number an item shows: blanks around it, a '-' when signed, digits;
  // nullopt for anything else or a number out of range (32 bits).
  std::optional<int64_t> itemInt(int id, bool isSigned = true) const;

  // ---- Enable, show, check ----
  void enableItem(int id, bool enable);
  bool itemEnabled(int id) const;
  void showItem(int id, bool show);
  bool itemVisible(int id) const;
  void checkItem(int id, int state);
  int itemChecked(int id) const;
  // Checks checkedId and clears every other radio button from first to last.
  void checkRadioButton(int first, int last, int checkedId);

  // ---- Lists: drop-down lists, combo boxes, list boxes ----
  // The new item's index (sorted lists keep their order), -1 for a control
  // that is not a list.
  int addString(int id, std::string_view text);
  int insertString(int id, int index, std::string_view text);  // index -1 appends
  bool deleteString(int id, int index);
  void resetContent(int id);
  int itemCount(int id) const;
  std::string itemString(int id, int index) const;  // empty when out of range
  // Selects the item; -1, or an index out of range, clears the selection
  // and gives -1 (as the platform does).
  int setCurSel(int id, int index);
  int curSel(int id) const;
  // The first item equal to text ignoring letter case, -1 if none.
  int findStringExact(int id, std::string_view text) const;
  void setItemData(int id, int index, intptr_t data);
  intptr_t itemData(int id, int index) const;

  // ---- Trackbars, progress bars, up-downs ----
  void setRange(int id, int min, int max);
  int rangeMin(int id) const;
  int rangeMax(int id) const;
  void setPos(int id, int position);  // kept within the range
  int pos(int id) const;
  void setTickFrequency(int id, int every);

  // ---- Focus, colors, fonts, pictures, placement, drawing ----
  void setFocus(int id);
  int focus() const { return focus_; }
  void setItemColors(int id, std::optional<Color> background, std::optional<Color> text = std::nullopt);
  void setItemFont(int id, std::optional<Font> font);
  void setItemImage(int id, std::shared_ptr<const Image> image);
  void moveItem(int id, Rect pixels);
  // Asks for the control to be drawn again later; updateItem draws it at once.
  void invalidateItem(int id);
  void updateItem(int id);

  // ---- The window ----
  void setTitle(std::string_view title);
  const std::string& title() const { return title_; }
  void setIcons(std::shared_ptr<const Image> large, std::shared_ptr<const Image> small);
  std::shared_ptr<const Image> largeIcon() const { return largeIcon_; }
  std::shared_ptr<const Image> smallIcon() const { return smallIcon_; }
  // The window's outer rectangle on the screen, in pixels.
  Rect windowRect() const { return windowRect_; }
  void setWindowRect(Rect rect);
  Size clientSize() const { return clientSize_; }
  bool windowVisible() const { return windowVisible_; }
  void showWindow(bool show);
  // Opacity of the whole window, 0 (invisible) to 255.
  void setOpacity(uint8_t alpha);
  uint8_t opacity() const { return opacity_; }
  BaseUnits baseUnits() const { return baseUnits_; }
  Rect mapDialogRect(Rect dlu) const { return dialogUnitsToPixels(dlu, baseUnits_); }
  // The dialog's window as other processes find it (0 while not shown).
  WindowId windowId() const { return window_ ? window_->id() : 0; }

  // ---- Running ----
  // Ends the dialog: its modal run returns result.
  void endDialog(int result);
  bool ended() const { return ended_; }
  int result() const { return result_; }
  // Starts (or restarts) a timer that fires every periodMs until killed.
  void setTimer(int timerId, uint32_t periodMs);
  void killTimer(int timerId);
  // The period of a running timer, 0 when it does not run.
  uint32_t timerPeriod(int timerId) const;
  const std::map<int, uint32_t>& timers() const { return timers_; }
  // Sends a command to the dialog at once, as the platform's send does.
  void sendCommand(int id, Notify code = Notify::Clicked);
  // A message box owned by this dialog.
  int messageBox(std::string_view text, std::string_view caption, uint32_t flags);
  // The host that shows the dialog, else the process's host.
  Host& host() const;
  bool attached() const { return host_ != nullptr; }

  // ---- Input: what a host (or a test) delivers ----
  // Attaching places the controls (template units with the host's base
  // units) and registers the window; the host then calls deliverInit.
  void attach(Host& host, BaseUnits units, Rect windowRect, Size clientSize);
  void detach();
  // Delivers init; its result: whether the host should give the focus to
  // the first control that takes it.
  bool deliverInit();
  // User input. Each returns false, and changes nothing, when the control
  // is missing, disabled or hidden (input the user could not have given).
  bool userClicked(int id);   // buttons; check boxes and radio buttons flip first
  bool userDoubleClicked(int id);
  bool userTyped(int id, std::string_view text);    // an edit's whole new text
  bool userSelected(int id, int index);             // a list's or drop-down's choice
  bool userTracked(int id, int position, TrackAction action);
  // The focus moved to id (0: out of the dialog); edits and lists report
  // losing and getting it.
  void focusMovedTo(int id);
  void escapePressed();  // as the Cancel command
  void enterPressed();   // as the default button, else OK
  void timerFired(int timerId);
  void closeRequested();
  void paint(int id, Canvas& canvas);
  void mouseInput(int id, const MouseEvent& event);
  // The user did something to a tray icon this window owns.
  void trayEvent(int trayId, TrayEvent event);
  // The host moved or sized the window (the user dragged it, or the host placed it).
  void windowMoved(Rect rect);

 protected:
  // Handlers, shaped like the messages a dialog procedure gets.
  virtual bool onInit() { return true; }
  // Default: Clicked on kIdOk or kIdCancel ends the dialog with that result.
  virtual void onCommand(int id, Notify code);
  virtual void onTrackbar(int id, TrackAction action, int position);
  virtual void onTimer(int timerId);
  // Default: the Cancel command, as the platform's dialogs close.
  virtual void onClose();
  virtual void onDraw(int id, Canvas& canvas, Rect area);
  virtual void onMouse(int id, const MouseEvent& event);
  virtual void onMove(Rect windowRect);
  virtual void onTray(int trayId, TrayEvent event);

 private:
  ControlState* find(int id);
  void changed(int id, Change what);
  void windowChanged(WindowChange what);
  bool takesInput(int id) const;
  void registerWindow();

  DialogTemplate template_;
  std::map<int, ControlState> controls_;
  std::vector<int> order_;
  Host* host_ = nullptr;
  BaseUnits baseUnits_;
  std::string title_;
  std::shared_ptr<const Image> largeIcon_;
  std::shared_ptr<const Image> smallIcon_;
  Rect windowRect_;
  Size clientSize_;
  bool windowVisible_ = false;
  uint8_t opacity_ = 255;
  int focus_ = 0;
  bool ended_ = false;
  int result_ = 0;
  std::map<int, uint32_t> timers_;
  std::unique_ptr<ScopedWindow> window_;
};

}  // namespace q7310::ui
