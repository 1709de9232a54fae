/*
 * Watches the dialogs of a screenshot run on a 100 ms timer, takes one picture of the innermost
 * watched dialog once it has settled, and then closes that dialog; while a native message or file
 * dialog is up, it pushes Escape into it instead. The host calls watch and forget around each
 * dialog window and nativeOpened and nativeClosed around each native dialog, and Notify reads that
 * shared state on every tick. A picture is read straight from the X server and saved as a PNG next
 * to a text layout report, under a name made from the dialog title. A watchdog thread ends the
 * process with code 124 unless the destructor wakes it first.
 */
#include "platform/ui/wx/screenshots.h"

#include <unistd.h>
#include <wx/image.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "platform/os/clock.h"
#include "platform/ui/host.h"
#include "platform/ui/wx/dialog_window.h"

// The X headers last: their macros (None, Status, ...) would spoil ours.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace q7310::ui::wxhost {
namespace {

// All three are millisecond spans, compared against differences of os::tickCount64 values.
constexpr uint64_t kQuietMs = 500;      // no change for this long: settled
constexpr uint32_t kFastTimerMs = 1000; // a timer this fast may still change the window
constexpr uint64_t kEscapeAfterMs = 300;

// Keeps each messages.log record on one line with tabs only as field separators: a newline becomes
// a backslash and n, and a tab becomes a backslash and t.
std::string escapeLine(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

}  // namespace

Screenshots::Screenshots(std::filesystem::path folder, unsigned watchdogSeconds) : folder_(std::move(folder)) {
  std::error_code ec;
  // The error code swallows a failure here, so a folder that cannot be made is not reported at
  // this point.
  std::filesystem::create_directories(folder_, ec);
  watchdog_ = std::thread([this, watchdogSeconds] {
    std::unique_lock lock(mutex_);
    // wait_for returns false only when the time ran out with stopping_ still false; the predicate
    // also guards against spurious wakeups. _exit then ends the process without running
    // destructors.
    if (!stop_.wait_for(lock, std::chrono::seconds(watchdogSeconds), [this] { return stopping_; })) {
      std::fprintf(stderr, "screenshots: the run took longer than %u s; ending it\n", watchdogSeconds);
      std::fflush(stderr);
      _exit(124);
    }
  });
  // From here on, Notify runs every 100 ms on the toolkit's event loop.
  Start(100);
}

Screenshots::~Screenshots() {
  // Stopping the timer first means no Notify runs during teardown. stopping_ is set under the
  // mutex before notify_all, so the watchdog's predicate sees it and join returns without the
  // exit.
  Stop();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  watchdog_.join();
}

// Entries are appended in the order dialogs open, so the back is the newest. since starts the
// quiet period that settled checks.
void Screenshots::watch(DialogWindow* window) { watched_.push_back({window, os::tickCount64()}); }

void Screenshots::forget(DialogWindow* window) {
  std::erase_if(watched_, [&](const Watched& w) { return w.window == window; });
}

// nativeDepth_ counts nested native dialogs. The Escape clock and count restart here, so the first
// key is sent about kEscapeAfterMs after the dialog opens.
void Screenshots::nativeOpened(const std::string& kind, const std::string& caption, const std::string& text) {
  std::ofstream log(folder_ / "messages.log", std::ios::app);
  log << kind << '\t' << escapeLine(caption) << '\t' << escapeLine(text) << '\n';
  ++nativeDepth_;
  nativeSince_ = os::tickCount64();
  escapesSent_ = 0;
}

void Screenshots::nativeClosed() {
  // An unmatched close never takes the depth below zero. Disarming every entry makes the next
  // settled tick redraw before any picture, because the native dialog may have covered the window.
  if (nativeDepth_ > 0) --nativeDepth_;
  for (Watched& w : watched_) w.armed = false;
}

bool Screenshots::settled(const Watched& w, uint64_t now) const {
  // A dialog counts as settled after being watched for 500 ms, with no change for 500 ms, no wait
  // cursor and no timer faster than 1000 ms. For example, a dialog with a 250 ms timer is never
  // settled and is never pictured.
  if (now - w.since < kQuietMs || now - w.window->lastChange() < kQuietMs) return false;
  if (WaitCursor::depth() != 0) return false;
  for (const auto& [id, period] : w.window->model().timers()) {
    if (period < kFastTimerMs) return false;
  }
  return true;
}

// Each tick does exactly one thing: sends Escape, disarms, arms, or pictures and closes. A picture
// therefore needs two settled ticks: the first arms and redraws, and the next one, 100 ms later,
// takes the picture.
void Screenshots::Notify() {
  const uint64_t now = os::tickCount64();
  if (nativeDepth_ > 0) {
    if (now - nativeSince_ >= kEscapeAfterMs) {
      sendEscape();
      nativeSince_ = now;
    }
    return;
  }
  if (watched_.empty()) return;
  Watched& w = watched_.back();  // the innermost dialog is the one the user sees
  // A pictured entry stays in watched_ until forget is called, but it is not pictured again.
  if (w.pictured) return;
  if (!settled(w, now)) {
    w.armed = false;
    return;
  }
  if (!w.armed) {
    // Draw now and take the picture on a later tick, never right after a change.
    w.window->Refresh();
    w.window->Update();
    w.armed = true;
    return;
  }
  picture(w.window);
  w.pictured = true;
  Dialog& model = w.window->model();
  // CallAfter runs the close after Notify returns, outside the timer callback. closeRequested lets
  // the model react as it would to a close, and endDialog(kIdCancel) ends the dialog only if the
  // model did not.
  w.window->CallAfter([&model] {
    model.closeRequested();
    if (!model.ended()) model.endDialog(kIdCancel);
  });
}

std::string Screenshots::nameFor(const std::string& title) {
  // Letters and digits are kept, lowercased, and every run of other characters becomes one dash;
  // leading and trailing dashes are dropped. "Print Setup..." becomes "print-setup", and the
  // second such title becomes "print-setup-2".
  std::string slug;
  for (char c : title) {
    if (std::isalnum(static_cast<unsigned char>(c))) slug += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (!slug.empty() && slug.back() != '-') slug += '-';
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  if (slug.empty()) slug = "window";
  const int n = ++names_[slug];
  return n == 1 ? slug : slug + "-" + std::to_string(n);
}

void Screenshots::picture(DialogWindow* window) {
  GtkWidget* widget = static_cast<GtkWidget*>(window->GetHandle());
  GdkWindow* gdkWindow = gtk_widget_get_window(widget);
  // Under GTK, GetHandle gives the GtkWidget; only an X11 GdkWindow can be read with XGetImage.
  if (gdkWindow == nullptr || !GDK_IS_X11_WINDOW(gdkWindow)) {
    std::fprintf(stderr, "screenshots: the window is not an X window\n");
    return;
  }
  Display* display = GDK_WINDOW_XDISPLAY(gdkWindow);
  const Window xid = GDK_WINDOW_XID(gdkWindow);
  // XSync waits until the server has handled every pending drawing request, so the image includes
  // the last repaint.
  XSync(display, False);
  // The X window covers the whole frame, so the read starts at the client area's offset inside it.
  // For example, a client area at (105,130) in a window at (100,100) gives (5,30).
  const wxPoint origin = window->ClientToScreen(wxPoint(0, 0)) - window->GetScreenPosition();
  const wxSize size = window->GetClientSize();
  XImage* image = XGetImage(display, xid, origin.x, origin.y, size.x, size.y, AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "screenshots: the X server gave no image\n");
    return;
  }
  wxImage picture(size.x, size.y);
  for (int y = 0; y < size.y; ++y) {
    for (int x = 0; x < size.x; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // Each channel is masked and then shifted by 16, 8 or 0 bits into one byte.
      picture.SetRGB(x, y, static_cast<unsigned char>((pixel & image->red_mask) >> 16),
                     static_cast<unsigned char>((pixel & image->green_mask) >> 8),
                     static_cast<unsigned char>(pixel & image->blue_mask));
    }
  }
  XDestroyImage(image);
  const std::string name = nameFor(window->model().title());
  picture.SaveFile(wxString::FromUTF8((folder_ / (name + ".png")).string()), wxBITMAP_TYPE_PNG);
  // The PNG and the layout share one name; trunc replaces the layout of an earlier run.
  std::ofstream layout(folder_ / (name + ".layout"), std::ios::trunc);
  layout << window->layoutReport();
}

void Screenshots::sendEscape() {
  GList* tops = gtk_window_list_toplevels();
  GtkWindow* target = nullptr;
  for (GList* it = tops; it != nullptr; it = it->next) {
    GtkWindow* w = GTK_WINDOW(it->data);
    // The last visible modal GtkDialog in the list is the target. When there is none, nothing is
    // sent and nothing is counted.
    if (GTK_IS_DIALOG(w) && gtk_widget_get_visible(GTK_WIDGET(w)) && gtk_window_get_modal(w)) target = w;
  }
  g_list_free(tops);
  if (target == nullptr) return;
  // Ticks come at least 300 ms apart, so when the dialog stays present, keys go out at about 300,
  // 600 and 900 ms, and the fourth try, at about 1200 ms, answers with Cancel.
  if (++escapesSent_ > 3) {
    // The key did not reach it: answer as Escape would.
    std::fprintf(stderr, "screenshots: a native dialog ignored Escape; cancelling it\n");
    gtk_dialog_response(GTK_DIALOG(target), GTK_RESPONSE_CANCEL);
    return;
  }
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(target));
  if (gdkWindow == nullptr) return;
  GdkDisplay* display = gdk_window_get_display(gdkWindow);
  // A press and then a release are built and dispatched at once through gtk_main_do_event. The
  // window reference taken here is released by gdk_event_free.
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gdkWindow));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = GDK_KEY_Escape;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Escape, &keys, &count) &&
        count > 0) {
      // The keymap's first entry gives the hardware keycode; when there is no entry, the keycode
      // stays 0.
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    }
    g_free(keys);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

}  // namespace q7310::ui::wxhost
