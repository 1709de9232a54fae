// The debugger's output channel: short texts a module sends for whoever is
// listening, as the platform's debug-string call does. With no listener the
// text goes nowhere and nothing fails.
//
// Listeners: one in-process listener (tests), and the file named by
// $Q7310_DEBUG_OUTPUT ("-" for standard error), which a developer sets to
// watch a program. Never blocks beyond appending one line to that file.
#pragma once

#include <functional>
#include <string_view>

#include "platform/os/api.h"

namespace q7310::os {

// Sends text to the listeners. A line feed is added for the file listener
// unless the text ends with one; the in-process listener gets text as it is.
Q7310_OS_API void outputDebugString(std::string_view text);

using DebugOutputListener = std::function<void(std::string_view text)>;
// Replaces the in-process listener (an empty function removes it). Safe from
// any thread; the listener runs on the thread that sends.
Q7310_OS_API void setDebugOutputListener(DebugOutputListener listener);

}  // namespace q7310::os
