// printf-style formatting into a std::string, for the front end's messages.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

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

}  // namespace q7310::app
