// printf-style formatting into a std::string, and the time stamp lines start
// with, for the front end's messages.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/os/clock.h"

namespace q7310::app {

// The formatted text; a message longer than 1023 characters is cut there.
inline std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char* fmt, ...) {
  char buf[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

// The local time of day as "hh:mm:ss.mmm ", to start a line with.
inline std::string timeStamp() {
  const os::LocalTime t = os::localTimeNow();
  return format("%02d:%02d:%02d.%03d ", t.hour, t.minute, t.second, t.milliseconds);
}

}  // namespace q7310::app
