// A private X server (Xvfb) for tests and tools that show real windows: it
// starts on a free display number with its own authority file, and stops
// with the object. Programs run on it with a fresh home and XDG folders, the
// in-memory settings backend and no accessibility bus, so nothing of the
// machine's desktop leaks in, and a watchdog ends a program that hangs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace q7310::testing {

using Environment = std::vector<std::pair<std::string, std::string>>;

class XServer {
 public:
  // Starts Xvfb (1280 x 1024, 24 bits) with its files in folder; nullptr,
  // with the reason in *error, when it cannot be started.
  static std::unique_ptr<XServer> start(const std::filesystem::path& folder, std::string* error);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }
  // The variables a program needs to show windows on this server, with its
  // home and XDG folders below home (created).
  Environment environment(const std::filesystem::path& home) const;

 private:
  XServer() = default;
  int pid_ = -1;
  std::string display_;
  std::filesystem::path authority_;
};

struct RunResult {
  std::optional<int> exitCode;  // none when the program could not start or was killed
  bool timedOut = false;
  std::string output;  // standard output and error together
};

// Runs program with args and the extra environment on top of this process's,
// killing it after timeoutSeconds (real time: it waits for a real server).
RunResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const Environment& extra, unsigned timeoutSeconds);

}  // namespace q7310::testing
