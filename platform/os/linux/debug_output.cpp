/*
 * Sends debug text to one process-wide listener and then, if Q7310_DEBUG_OUTPUT is set, appends it
 * as a line to stderr (for "-") or to the named file. The listener is copied under its mutex and
 * called outside it, so a listener may call setDebugOutputListener itself without deadlock.
 */
#include "platform/os/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace q7310::os {
namespace {

std::mutex& listenerMutex() {
  static std::mutex m;
  return m;
}
DebugOutputListener& listener() {
  static DebugOutputListener l;
  return l;
}

}  // namespace

void outputDebugString(std::string_view text) {
  DebugOutputListener copy;
  {
    std::lock_guard lock(listenerMutex());
    copy = listener();
  }
  if (copy) copy(text);

  const char* target = std::getenv("Q7310_DEBUG_OUTPUT");
  if (target == nullptr || *target == '\0') return;
  std::string line(text);
  // Empty text still yields a lone newline, and a trailing newline is never doubled.
  if (line.empty() || line.back() != '\n') line += '\n';
  if (std::string_view(target) == "-") {
    std::fwrite(line.data(), 1, line.size(), stderr);
    return;
  }
  if (FILE* f = std::fopen(target, "a")) {
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

void setDebugOutputListener(DebugOutputListener l) {
  std::lock_guard lock(listenerMutex());
  listener() = std::move(l);
}

}  // namespace q7310::os
