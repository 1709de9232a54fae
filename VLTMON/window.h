// What the status monitor asks of its window. The monitor's threads call
// these from any thread; an implementation posts each request to the
// window's own thread and never blocks on it, so the monitor never touches
// window state itself.
#pragma once

#include <cstdint>

namespace q7310::vltmon {

class MonitorWindow {
 public:
  virtual ~MonitorWindow() = default;

  // Whether the window is shown (or fading in); safe from any thread.
  virtual bool isVisible() const = 0;
  // Fade in to the opacity the user chose.
  virtual void show() = 0;
  // Fade out and hide.
  virtual void hide() = 0;
  // Draw the printers again at once.
  virtual void redraw() = 0;
  // The printer list changed: size and place the window again, then draw.
  virtual void relayout() = 0;
  // Call StatusMonitor::rescan on the window's thread once, delayMs from now
  // (arming it again moves the time).
  virtual void armRescanTimer(uint32_t delayMs) = 0;
};

}  // namespace q7310::vltmon
