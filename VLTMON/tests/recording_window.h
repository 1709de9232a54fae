// A window that records what the monitor asks of it, for the tests. Show and
// hide take effect at once; a rescan timer is only noted (the test runs the
// rescan itself when it wants one).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "VLTMON/window.h"
#include "platform/os/clock.h"

namespace q7310::vltmon {

class RecordingWindow : public MonitorWindow {
 public:
  struct Request {
    std::string what;  // "show", "hide", "redraw", "relayout", "rescan-timer"
    uint64_t tick = 0;
    uint32_t delayMs = 0;
  };

  explicit RecordingWindow(bool visible = false) : visible_(visible) {}

  bool isVisible() const override {
    std::lock_guard lock(mutex_);
    return visible_;
  }
  void show() override { note("show", true); }
  void hide() override { note("hide", false); }
  void redraw() override { note("redraw"); }
  void relayout() override { note("relayout"); }
  void armRescanTimer(uint32_t delayMs) override {
    std::lock_guard lock(mutex_);
    requests_.push_back({"rescan-timer", os::tickCount64(), delayMs});
  }

  std::vector<Request> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  size_t count(const std::string& what) const {
    std::lock_guard lock(mutex_);
    size_t n = 0;
    for (const Request& r : requests_) n += r.what == what ? 1 : 0;
    return n;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
  }

 private:
  void note(const char* what, int visible = -1) {
    std::lock_guard lock(mutex_);
    requests_.push_back({what, os::tickCount64(), 0});
    if (visible >= 0) visible_ = visible == 1;
  }

  mutable std::mutex mutex_;
  bool visible_;
  std::vector<Request> requests_;
};

}  // namespace q7310::vltmon
