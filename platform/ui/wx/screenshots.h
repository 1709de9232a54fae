// Screenshot runs: pictures of settled dialogs taken with the X server's
// own image (the toolkit's screen copy can repeat a stale image), reports of
// where each control is and what it shows, native dialogs closed by a
// simulated Escape, and a watchdog that ends a run that hangs.
#pragma once

#include <wx/timer.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace q7310::ui::wxhost {

class DialogWindow;

class Screenshots : public wxTimer {
 public:
  Screenshots(std::filesystem::path folder, unsigned watchdogSeconds);
  ~Screenshots() override;

  void watch(DialogWindow* window);
  void forget(DialogWindow* window);
  // A message box or file dialog is about to run (kind "message" or "file").
  void nativeOpened(const std::string& kind, const std::string& caption, const std::string& text);
  void nativeClosed();

  void Notify() override;

 private:
  struct Watched {
    DialogWindow* window;
    uint64_t since;
    bool armed = false;
    bool pictured = false;
  };
  bool settled(const Watched& w, uint64_t now) const;
  void picture(DialogWindow* window);
  void sendEscape();
  std::string nameFor(const std::string& title);

  std::filesystem::path folder_;
  std::vector<Watched> watched_;
  int nativeDepth_ = 0;
  uint64_t nativeSince_ = 0;
  int escapesSent_ = 0;
  std::map<std::string, int> names_;

  std::mutex mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread watchdog_;
};

}  // namespace q7310::ui::wxhost
