/*
 * Keeps an in-memory model of a dialog's controls, built from its template, and reports every
 * change to the host that attaches it. The constructor turns each addressable template control
 * into a ControlState keyed by id, and order_ keeps those ids in template order. Program-side
 * setters change that state and call changed() or windowChanged(), which reach the host only
 * between attach() and detach(); most stay silent when nothing differs. User-side entry points
 * (userClicked, userTyped and the rest) check takesInput(), update state, then call the virtual
 * handlers such as onCommand and onTrackbar, which subclasses override. The default onCommand ends
 * the dialog on an OK or Cancel click.
 */
#include "platform/ui/dialog.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

#include "platform/os/paths.h"
#include "platform/ui/host.h"

namespace q7310::ui {

std::string_view notifyName(Notify code) {
  switch (code) {
    case Notify::Clicked: return "clicked";
    case Notify::DoubleClicked: return "double-clicked";
    case Notify::EditChange: return "edit-change";
    case Notify::SetFocus: return "set-focus";
    case Notify::KillFocus: return "kill-focus";
    case Notify::SelChange: return "sel-change";
    case Notify::SelEndOk: return "sel-end-ok";
    case Notify::SelEndCancel: return "sel-end-cancel";
    case Notify::DropDown: return "drop-down";
    case Notify::CloseUp: return "close-up";
  }
  // Reached only for a code outside the enumerators, such as one cast from an integer.
  return "?";
}

namespace {

// The platform's class name of dialog windows, as other programs look for it.
constexpr const char* kDialogClass = "#32770";

// Tabs count as a list, so they hold items and a selection like the list boxes.
bool isList(ControlKind k) {
  return k == ControlKind::DropDownList || k == ControlKind::DropDown || k == ControlKind::ListBox ||
         k == ControlKind::Tabs;
}
// Drop-down lists tell when a choice is taken, after the selection change.
bool endsSelections(ControlKind k) { return k == ControlKind::DropDownList || k == ControlKind::DropDown; }
// Only these kinds keep a range and a position; setRange and setPos ignore every other kind.
bool isRanged(ControlKind k) {
  return k == ControlKind::Trackbar || k == ControlKind::ProgressBar || k == ControlKind::UpDown;
}
// userClicked lets these kinds click without the notify style.
bool isButtonLike(ControlKind k) {
  return k == ControlKind::Button || k == ControlKind::DefaultButton || k == ControlKind::CheckBox ||
         k == ControlKind::RadioButton;
}
// Controls that tell the dialog when they get or lose the focus.
bool reportsFocus(ControlKind k) { return k == ControlKind::Edit || (isList(k) && k != ControlKind::Tabs); }

}  // namespace

// State is built from the template; rects use the current baseUnits_ and are computed again in
// attach() with the host's units.
Dialog::Dialog(DialogTemplate dialogTemplate) : template_(std::move(dialogTemplate)), title_(template_.caption) {
  for (const ControlTemplate& c : template_.controls) {
    ControlState s;
    s.kind = c.kind;
    s.styles = c.styles;
    s.text = c.text;
    s.enabled = (c.styles & style::kDisabled) == 0;
    s.visible = (c.styles & style::kHidden) == 0;
    s.background = c.background;
    s.rect = dialogUnitsToPixels(c.rect, baseUnits_);
    if (c.kind == ControlKind::UpDown) {  // the platform's up-down runs from 100 down to 0
      s.rangeMin = 100;
      s.rangeMax = 0;
    }
    // The first control with a given id wins; static-id controls and later duplicates get no state
    // and appear in neither controls_ nor order_.
    if (c.id == kIdStatic || controls_.count(c.id) != 0) continue;  // unaddressable, or a duplicate
    controls_.emplace(c.id, std::move(s));
    order_.push_back(c.id);
  }
  // Template size in dialog units; attach() replaces it with the host's client size.
  clientSize_ = {dialogUnitsToPixelsX(template_.rect.width, baseUnits_),
                 dialogUnitsToPixelsY(template_.rect.height, baseUnits_)};
}

Dialog::~Dialog() = default;

const ControlState* Dialog::control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

ControlState* Dialog::find(int id) {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

std::vector<int> Dialog::controlIds() const { return order_; }

// Before attach() or after detach() state still changes, but nobody is told.
void Dialog::changed(int id, Change what) {
  if (host_ != nullptr) host_->controlChanged(*this, id, what);
}

void Dialog::windowChanged(WindowChange what) {
  if (host_ != nullptr) host_->windowChanged(*this, what);
}

// ---- Text and numbers ----

void Dialog::setItemText(int id, std::string_view text) {
  // An unknown id is ignored, as in every setter here.
  ControlState* c = find(id);
  if (c == nullptr) return;
  const bool same = c->text == text;
  c->text = std::string(text);
  // The host hears of a text change only when the text differs, yet an Edit still gets EditChange
  // below on every call, even with the same text.
  if (!same) changed(id, Change::Text);
  // Edits report changes the program makes too; a combo box's edit field only the user's.
  if (c->kind == ControlKind::Edit) onCommand(id, Notify::EditChange);
}

std::string Dialog::itemText(int id) const {
  const ControlState* c = control(id);
  if (c == nullptr) return {};
  // For these kinds the text is the selected item; with selection -1 or stale the result is "". A
  // DropDown returns its edit text.
  if (c->kind == ControlKind::DropDownList || c->kind == ControlKind::ListBox) {
    return c->selection >= 0 && c->selection < static_cast<int>(c->items.size()) ? c->items[c->selection] : "";
  }
  return c->text;
}

void Dialog::setItemInt(int id, int64_t value, bool isSigned) {
  // Unsigned values keep the low 32 bits, so -1 is written as 4294967295.
  if (!isSigned) value = static_cast<uint32_t>(value);
  setItemText(id, std::to_string(value));
}

std::optional<int64_t> Dialog::itemInt(int id, bool isSigned) const {
  // An unknown id gives nullopt rather than 0.
  if (control(id) == nullptr) return std::nullopt;
  const std::string text = itemText(id);
  // Accepts optional spaces, a '-' only when signed, at least one digit, then optional spaces;
  // anything else, including '+', gives nullopt.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (isSigned && i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  const size_t digits = i;
  int64_t value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + (text[i] - '0');
    // Checked at each digit, so the int64 never overflows: "4294967295" parses, "4294967296" stops
    // here.
    if (value > 0xFFFFFFFFLL) return std::nullopt;
    ++i;
  }
  if (i == digits) return std::nullopt;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return std::nullopt;
  if (negative) value = -value;
  // Signed results must fit 32 bits: "-2147483648" passes, "2147483648" gives nullopt.
  if (isSigned && (value > INT32_MAX || value < INT32_MIN)) return std::nullopt;
  return value;
}

// ---- Enable, show, check ----

void Dialog::enableItem(int id, bool enable) {
  ControlState* c = find(id);
  // Unknown ids and unchanged states send nothing.
  if (c == nullptr || c->enabled == enable) return;
  c->enabled = enable;
  changed(id, Change::Enabled);
}

bool Dialog::itemEnabled(int id) const {
  const ControlState* c = control(id);
  return c != nullptr && c->enabled;
}

void Dialog::showItem(int id, bool show) {
  ControlState* c = find(id);
  if (c == nullptr || c->visible == show) return;
  c->visible = show;
  changed(id, Change::Visible);
}

bool Dialog::itemVisible(int id) const {
  const ControlState* c = control(id);
  return c != nullptr && c->visible;
}

void Dialog::checkItem(int id, int state) {
  ControlState* c = find(id);
  // Any int is stored; userClicked treats only 1 as checked, so a state of 2 clicks to 1.
  if (c == nullptr || c->check == state) return;
  c->check = state;
  changed(id, Change::Check);
}

int Dialog::itemChecked(int id) const {
  const ControlState* c = control(id);
  return c == nullptr ? 0 : c->check;
}

void Dialog::checkRadioButton(int first, int last, int checkedId) {
  // Walks order_, so only existing ids in [first, last] change; a checkedId outside the range
  // leaves them all unchecked.
  for (int id : order_) {
    if (id >= first && id <= last) checkItem(id, id == checkedId ? 1 : 0);
  }
}

// ---- Lists ----

int Dialog::addString(int id, std::string_view text) {
  ControlState* c = find(id);
  if (c == nullptr || !isList(c->kind)) return -1;
  int index = static_cast<int>(c->items.size());
  // Sorted lists compare case-insensitively and insert after every item that is not greater, so
  // equal strings keep their adding order.
  if ((c->styles & style::kSort) != 0) {
    auto less = [](const std::string& a, std::string_view b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
      });
    };
    index = 0;
    while (index < static_cast<int>(c->items.size()) && !less(std::string(text), c->items[index]) ) ++index;
  }
  return insertString(id, index, text);
}

int Dialog::insertString(int id, int index, std::string_view text) {
  ControlState* c = find(id);
  if (c == nullptr || !isList(c->kind)) return -1;
  const int count = static_cast<int>(c->items.size());
  // Any index outside 0..count, such as -1, appends.
  if (index < 0 || index > count) index = count;
  c->items.insert(c->items.begin() + index, std::string(text));
  // itemData stays parallel to items, with 0 for the new entry.
  c->itemData.insert(c->itemData.begin() + index, 0);
  // Keeps the same item selected; -1 stays -1 because index is never negative here.
  if (c->selection >= index) ++c->selection;
  changed(id, Change::Items);
  return index;
}

bool Dialog::deleteString(int id, int index) {
  ControlState* c = find(id);
  // Unlike the other list calls, no list-kind check is made; any control's items may be removed.
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) return false;
  c->items.erase(c->items.begin() + index);
  c->itemData.erase(c->itemData.begin() + index);
  // Deleting the selected item clears the selection; a DropDown's edit text is left as it was.
  if (c->selection == index) c->selection = -1;
  else if (c->selection > index) --c->selection;
  changed(id, Change::Items);
  return true;
}

void Dialog::resetContent(int id) {
  ControlState* c = find(id);
  if (c == nullptr || !isList(c->kind)) return;
  c->items.clear();
  c->itemData.clear();
  c->selection = -1;
  // A DropDown's edit text is cleared with its items.
  if (c->kind == ControlKind::DropDown) c->text.clear();
  changed(id, Change::Items);
}

int Dialog::itemCount(int id) const {
  const ControlState* c = control(id);
  return c == nullptr ? -1 : static_cast<int>(c->items.size());
}

std::string Dialog::itemString(int id, int index) const {
  const ControlState* c = control(id);
  if (c == nullptr || index < 0 || index >= static_cast<int>(c->items.size())) return {};
  return c->items[index];
}

int Dialog::setCurSel(int id, int index) {
  ControlState* c = find(id);
  if (c == nullptr || !isList(c->kind)) return -1;
  // An out-of-range index clears the selection and is what is returned.
  if (index < 0 || index >= static_cast<int>(c->items.size())) index = -1;
  if (c->selection != index) {
    c->selection = index;
    // A DropDown's edit text follows the selection; no onCommand is sent for program-side
    // selection.
    if (c->kind == ControlKind::DropDown) c->text = index >= 0 ? c->items[index] : "";
    changed(id, Change::Selection);
  }
  return index;
}

int Dialog::curSel(int id) const {
  const ControlState* c = control(id);
  return c == nullptr ? -1 : c->selection;
}

int Dialog::findStringExact(int id, std::string_view text) const {
  const ControlState* c = control(id);
  if (c == nullptr) return -1;
  for (size_t i = 0; i < c->items.size(); ++i) {
    // Whole-string, case-insensitive match; the first match wins.
    if (os::equalsIgnoreCase(c->items[i], text)) return static_cast<int>(i);
  }
  return -1;
}

void Dialog::setItemData(int id, int index, intptr_t data) {
  ControlState* c = find(id);
  // An out-of-range index is ignored without an error.
  if (c != nullptr && index >= 0 && index < static_cast<int>(c->itemData.size())) c->itemData[index] = data;
}

intptr_t Dialog::itemData(int id, int index) const {
  const ControlState* c = control(id);
  return c != nullptr && index >= 0 && index < static_cast<int>(c->itemData.size()) ? c->itemData[index] : 0;
}

// ---- Ranges ----

void Dialog::setRange(int id, int min, int max) {
  ControlState* c = find(id);
  if (c == nullptr || !isRanged(c->kind)) return;
  // Stored as given, so min may exceed max; setPos below clamps either way and may report a
  // Position change after the Range one.
  c->rangeMin = min;
  c->rangeMax = max;
  changed(id, Change::Range);
  setPos(id, c->position);
}

int Dialog::rangeMin(int id) const {
  const ControlState* c = control(id);
  return c == nullptr ? 0 : c->rangeMin;
}

int Dialog::rangeMax(int id) const {
  const ControlState* c = control(id);
  return c == nullptr ? 0 : c->rangeMax;
}

void Dialog::setPos(int id, int position) {
  ControlState* c = find(id);
  if (c == nullptr || !isRanged(c->kind)) return;
  // An up-down's range may run downwards.
  const int lo = std::min(c->rangeMin, c->rangeMax);
  const int hi = std::max(c->rangeMin, c->rangeMax);
  // Example: an up-down with range 100..0 and position 150 ends at 100.
  position = std::clamp(position, lo, hi);
  if (c->position == position) return;
  c->position = position;
  changed(id, Change::Position);
}

int Dialog::pos(int id) const {
  const ControlState* c = control(id);
  return c == nullptr ? 0 : c->position;
}

void Dialog::setTickFrequency(int id, int every) {
  ControlState* c = find(id);
  if (c == nullptr || c->kind != ControlKind::Trackbar) return;
  c->tickFrequency = every;
  // Ticks are reported to the host as a Range change.
  changed(id, Change::Range);
}

// ---- Focus, colors, pictures, placement ----

void Dialog::setFocus(int id) {
  // Id 0 clears the focus; any other unknown id is ignored.
  if (id != 0 && control(id) == nullptr) return;
  // KillFocus and SetFocus commands run before the host hears of the focus change, which is sent
  // even when the focus did not move.
  focusMovedTo(id);
  changed(id, Change::Focus);
}

void Dialog::setItemColors(int id, std::optional<Color> background, std::optional<Color> text) {
  ControlState* c = find(id);
  if (c == nullptr) return;
  // Both colors are replaced together and the host is told even when they are unchanged.
  c->background = background;
  c->textColor = text;
  changed(id, Change::Colors);
}

void Dialog::setItemFont(int id, std::optional<Font> font) {
  ControlState* c = find(id);
  if (c == nullptr) return;
  c->font = std::move(font);
  changed(id, Change::Font);
}

void Dialog::setItemImage(int id, std::shared_ptr<const Image> image) {
  ControlState* c = find(id);
  if (c == nullptr) return;
  c->image = std::move(image);
  changed(id, Change::Image);
}

void Dialog::moveItem(int id, Rect pixels) {
  ControlState* c = find(id);
  if (c == nullptr || c->rect == pixels) return;
  c->rect = pixels;
  changed(id, Change::Rect);
}

void Dialog::invalidateItem(int id) {
  if (control(id) != nullptr) changed(id, Change::Redraw);
}

void Dialog::updateItem(int id) {
  if (control(id) != nullptr) changed(id, Change::RedrawNow);
}

// ---- The window ----

void Dialog::setTitle(std::string_view title) {
  if (title_ == title) return;
  title_ = std::string(title);
  // A dialog without a registered window only keeps the title.
  if (window_) window_->setTitle(title_);
  windowChanged(WindowChange::Title);
}

void Dialog::setIcons(std::shared_ptr<const Image> large, std::shared_ptr<const Image> small) {
  largeIcon_ = std::move(large);
  smallIcon_ = std::move(small);
  windowChanged(WindowChange::Icon);
}

void Dialog::setWindowRect(Rect rect) {
  if (windowRect_ == rect) return;
  // The frame (window minus client) stays the same: a 300x200 window with a 290x170 client has a
  // 10x30 frame, so a new 400x300 rect gives a 390x270 client.
  const Size frame{windowRect_.width - clientSize_.width, windowRect_.height - clientSize_.height};
  windowRect_ = rect;
  clientSize_ = {rect.width - frame.width, rect.height - frame.height};
  windowChanged(WindowChange::Rect);
}

void Dialog::showWindow(bool show) {
  if (windowVisible_ == show) return;
  windowVisible_ = show;
  windowChanged(WindowChange::Visible);
}

void Dialog::setOpacity(uint8_t alpha) {
  if (opacity_ == alpha) return;
  opacity_ = alpha;
  windowChanged(WindowChange::Opacity);
}

// ---- Running ----

void Dialog::endDialog(int result) {
  // The result is updated on every call, but Ended is reported only the first time; attach()
  // clears ended_.
  result_ = result;
  if (ended_) return;
  ended_ = true;
  windowChanged(WindowChange::Ended);
}

void Dialog::setTimer(int timerId, uint32_t periodMs) {
  // Zero becomes 1 ms, because the host takes a period of 0 to mean the timer is gone.
  if (periodMs == 0) periodMs = 1;
  timers_[timerId] = periodMs;
  if (host_ != nullptr) host_->timerChanged(*this, timerId, periodMs);
}

void Dialog::killTimer(int timerId) {
  // Killing an unknown timer tells the host nothing.
  if (timers_.erase(timerId) == 0) return;
  if (host_ != nullptr) host_->timerChanged(*this, timerId, 0);
}

uint32_t Dialog::timerPeriod(int timerId) const {
  auto it = timers_.find(timerId);
  return it == timers_.end() ? 0 : it->second;
}

void Dialog::sendCommand(int id, Notify code) { onCommand(id, code); }

int Dialog::messageBox(std::string_view text, std::string_view caption, uint32_t flags) {
  return ui::messageBox(this, text, caption, flags);
}

// Without an attached host the process's current host is used.
Host& Dialog::host() const { return host_ != nullptr ? *host_ : currentHost(); }

// ---- Input ----

void Dialog::attach(Host& host, BaseUnits units, Rect windowRect, Size clientSize) {
  host_ = &host;
  baseUnits_ = units;
  windowRect_ = windowRect;
  clientSize_ = clientSize;
  ended_ = false;
  result_ = 0;
  for (const ControlTemplate& c : template_.controls) {
    // Control rects are rebuilt from the template with the host's units, replacing any moveItem
    // rects.
    if (ControlState* s = find(c.id)) s->rect = dialogUnitsToPixels(c.rect, units);
  }
  registerWindow();
  windowVisible_ = true;
}

void Dialog::registerWindow() {
  // Child-style dialogs get no top-level window; a window whose id is 0 is dropped, so window_
  // stays null.
  if ((template_.styles & dialog_style::kChild) != 0) return;
  window_ = std::make_unique<ScopedWindow>(kDialogClass, title_);
  if (window_->id() == 0) window_.reset();
}

void Dialog::detach() {
  for (const auto& [id, period] : timers_) {
    // Each timer is reported stopped before host_ is cleared; afterwards changes go nowhere.
    if (host_ != nullptr) host_->timerChanged(*this, id, 0);
  }
  timers_.clear();
  window_.reset();
  windowVisible_ = false;
  host_ = nullptr;
}

bool Dialog::deliverInit() { return onInit(); }

bool Dialog::takesInput(int id) const {
  // Unknown, disabled or hidden controls take no user input; every user* call then returns false.
  const ControlState* c = control(id);
  return c != nullptr && c->enabled && c->visible;
}

bool Dialog::userClicked(int id) {
  if (!takesInput(id)) return false;
  ControlState* c = find(id);
  if (c->kind == ControlKind::CheckBox) {
    checkItem(id, c->check == 1 ? 0 : 1);
  } else if (c->kind == ControlKind::RadioButton) {
    // The other buttons of the template's radio group are unchecked.
    for (int other : radioGroupOf(template_, id)) checkItem(other, other == id ? 1 : 0);
  } else if (!isButtonLike(c->kind) && (c->styles & style::kNotify) == 0 && c->kind != ControlKind::Custom) {
    return false;  // labels and the like only click when they ask to
  }
  onCommand(id, Notify::Clicked);
  return true;
}

bool Dialog::userDoubleClicked(int id) {
  if (!takesInput(id)) return false;
  onCommand(id, Notify::DoubleClicked);
  return true;
}

bool Dialog::userTyped(int id, std::string_view text) {
  if (!takesInput(id)) return false;
  ControlState* c = find(id);
  // Only edits and drop-down combo boxes can be typed into, and read-only ones refuse.
  if (c->kind != ControlKind::Edit && c->kind != ControlKind::DropDown) return false;
  if ((c->styles & style::kReadOnly) != 0) return false;
  // Same text counts as accepted but sends no EditChange, unlike setItemText on an Edit.
  if (c->text == text) return true;
  c->text = std::string(text);
  onCommand(id, Notify::EditChange);
  return true;
}

bool Dialog::userSelected(int id, int index) {
  if (!takesInput(id)) return false;
  ControlState* c = find(id);
  if (!isList(c->kind) || index < 0 || index >= static_cast<int>(c->items.size())) return false;
  // The selection is set even when unchanged, and the host is not sent a change.
  c->selection = index;
  if (c->kind == ControlKind::DropDown) c->text = c->items[index];
  onCommand(id, Notify::SelChange);
  // Example: picking item 2 of a DropDownList sends SelChange, then SelEndOk; a ListBox gets only
  // SelChange.
  if (endsSelections(c->kind)) onCommand(id, Notify::SelEndOk);
  return true;
}

bool Dialog::userTracked(int id, int position, TrackAction action) {
  if (!takesInput(id)) return false;
  ControlState* c = find(id);
  // Progress bars cannot be tracked by the user.
  if (c->kind != ControlKind::Trackbar && c->kind != ControlKind::UpDown) return false;
  const int lo = std::min(c->rangeMin, c->rangeMax);
  const int hi = std::max(c->rangeMin, c->rangeMax);
  c->position = std::clamp(position, lo, hi);
  if (c->kind == ControlKind::UpDown) {
    // An up-down writes its position into its buddy edit, which reports the change.
    const ControlTemplate* t = template_.control(id);
    // The buddy gets the number through setItemInt, so an Edit buddy's EditChange runs before
    // onTrackbar.
    if (t != nullptr && t->buddy != 0 && (c->styles & style::kSetBuddyInt) != 0) setItemInt(t->buddy, c->position);
  }
  onTrackbar(id, action, c->position);
  return true;
}

void Dialog::focusMovedTo(int id) {
  if (id == focus_) return;
  const int previous = focus_;
  // focus_ is updated first, so handlers of KillFocus and SetFocus already see the new focus.
  focus_ = id;
  if (const ControlState* c = control(previous); c != nullptr && reportsFocus(c->kind)) {
    onCommand(previous, Notify::KillFocus);
  }
  if (const ControlState* c = control(id); c != nullptr && reportsFocus(c->kind)) onCommand(id, Notify::SetFocus);
}

// Sent whether or not a Cancel control exists.
void Dialog::escapePressed() { onCommand(kIdCancel, Notify::Clicked); }

void Dialog::enterPressed() {
  // Only the first DefaultButton in template order counts; if it is disabled or hidden, Enter does
  // nothing.
  for (int id : order_) {
    const ControlState* c = control(id);
    if (c->kind == ControlKind::DefaultButton) {
      if (takesInput(id)) onCommand(id, Notify::Clicked);
      return;
    }
  }
  // Without any default button, Enter clicks OK.
  onCommand(kIdOk, Notify::Clicked);
}

void Dialog::timerFired(int timerId) {
  // A tick for a timer already killed is dropped.
  if (timers_.count(timerId) != 0) onTimer(timerId);
}

void Dialog::closeRequested() { onClose(); }

void Dialog::paint(int id, Canvas& canvas) {
  const ControlState* c = control(id);
  if (c == nullptr) return;
  // The handler gets the control's own area with its origin at 0,0.
  onDraw(id, canvas, {0, 0, c->rect.width, c->rect.height});
}

void Dialog::mouseInput(int id, const MouseEvent& event) {
  if (takesInput(id)) onMouse(id, event);
}

void Dialog::trayEvent(int trayId, TrayEvent event) { onTray(trayId, event); }

void Dialog::windowMoved(Rect rect) {
  // Keeps the frame size as setWindowRect does, but always applies and tells the host nothing;
  // onMove sees the new rect.
  const Size frame{windowRect_.width - clientSize_.width, windowRect_.height - clientSize_.height};
  windowRect_ = rect;
  clientSize_ = {rect.width - frame.width, rect.height - frame.height};
  onMove(rect);
}

// ---- Default handlers ----

void Dialog::onCommand(int id, Notify code) {
  // OK and Cancel clicks end the dialog with their id as the result; an override must call this to
  // keep that.
  if (code == Notify::Clicked && (id == kIdOk || id == kIdCancel)) endDialog(id);
}

void Dialog::onTrackbar(int, TrackAction, int) {}
void Dialog::onTimer(int) {}
// Closing acts as a Cancel click, through the possibly overridden onCommand.
void Dialog::onClose() { onCommand(kIdCancel, Notify::Clicked); }
void Dialog::onDraw(int, Canvas&, Rect) {}
void Dialog::onMouse(int, const MouseEvent&) {}
void Dialog::onMove(Rect) {}
void Dialog::onTray(int, TrayEvent) {}

}  // namespace q7310::ui
