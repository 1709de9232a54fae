/*
 * Starts child processes with posix_spawn and tracks each by pid until its exit status is
 * collected. The program path is mapped and, for a bare name, looked up in the platform library
 * folder before falling back to a PATH search. poll is the non-blocking collector: it caches the
 * exit code in exitCode_. wait, exitCode, terminate, interrupt and the destructor all consult that
 * cache, so no waitpid follows once the child is reaped. splitCommandLine supplies argv for
 * startWithCommandLine.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/os/library.h"
#include "platform/os/linux/wait.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"

extern char** environ;

namespace fs = std::filesystem;

namespace q7310::os {

namespace {

fs::path programPath(std::string_view program) {
  fs::path path = mapPath(program);
  if (path.parent_path().empty()) {
    // When the name is not found it stays bare, and spawn then searches PATH with posix_spawnp.
    auto found = findInFolder(platformLibraryFolder(), path.string());
    if (found) path = *found;
  }
  return path;
}

pid_t spawn(const fs::path& path, std::vector<std::string>& argv) {
  std::vector<char*> raw;
  // raw points into argv's strings, so argv must outlive the spawn call; data() needs the
  // non-const vector to give char*.
  for (auto& arg : argv) raw.push_back(arg.data());
  raw.push_back(nullptr);
  pid_t pid = 0;
  int rc = path.has_parent_path() ? posix_spawn(&pid, path.c_str(), nullptr, nullptr, raw.data(), environ)
                                  : posix_spawnp(&pid, path.c_str(), nullptr, nullptr, raw.data(), environ);
  return rc == 0 ? pid : -1;
}

}  // namespace

std::unique_ptr<Process> Process::start(std::string_view program, const std::vector<std::string>& args) {
  fs::path path = programPath(program);
  // argv[0] is the resolved path, placed ahead of the caller's args.
  std::vector<std::string> argv{path.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = spawn(path, argv);
  if (pid < 0) {
    setLastError(kErrorFileNotFound);
    return nullptr;
  }
  return std::unique_ptr<Process>(new Process(static_cast<uint32_t>(pid)));
}

std::unique_ptr<Process> Process::startWithCommandLine(std::string_view program, std::string_view commandLine) {
  fs::path path = programPath(program);
  std::vector<std::string> argv = splitCommandLine(commandLine);
  pid_t pid = spawn(path, argv);
  if (pid < 0) {
    setLastError(kErrorFileNotFound);
    return nullptr;
  }
  return std::unique_ptr<Process>(new Process(static_cast<uint32_t>(pid)));
}

Process::~Process() { poll(); }

bool Process::poll() {
  if (exitCode_) return true;
  int status = 0;
  pid_t rc = waitpid(static_cast<pid_t>(pid_), &status, WNOHANG);
  if (rc == static_cast<pid_t>(pid_)) {
    // A death by signal reads as 128 + signal, so SIGKILL (9) gives 137.
    exitCode_ = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status))
                                  : 128u + static_cast<uint32_t>(WTERMSIG(status));
    return true;
  }
  if (rc < 0 && errno == ECHILD) {
    exitCode_ = 0xFFFFFFFFu;  // not our child any more: nothing to learn
    return true;
  }
  return false;
}

WaitResult Process::wait(uint32_t timeoutMs) {
  if (virtualClockInstalled()) {
    return detail::virtualWait(timeoutMs, [&] { return poll(); }) ? WaitResult::Signalled : WaitResult::Timeout;
  }
  if (timeoutMs == kInfinite) {
    int status = 0;
    while (!exitCode_) {
      // This waitpid blocks. EINTR retries; any other failure, ECHILD included, returns Failed
      // without setting exitCode_.
      pid_t rc = waitpid(static_cast<pid_t>(pid_), &status, 0);
      if (rc == static_cast<pid_t>(pid_)) {
        exitCode_ = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status))
                                      : 128u + static_cast<uint32_t>(WTERMSIG(status));

      } else if (rc < 0 && errno != EINTR) {
        return WaitResult::Failed;
      }
    }
    return WaitResult::Signalled;
  }
  // A timed wait polls, then sleeps 1 ms, until poll succeeds or tickCount64 reaches the deadline.
  uint64_t deadline = tickCount64() + timeoutMs;
  while (!poll()) {
    if (tickCount64() >= deadline) return WaitResult::Timeout;
    usleep(1000);
  }
  return WaitResult::Signalled;
}

std::optional<uint32_t> Process::exitCode() {
  poll();
  return exitCode_;
}

bool Process::terminate() {
  // A child that has already ended counts as terminated; interrupt below answers false for it
  // instead.
  if (poll()) return true;
  return kill(static_cast<pid_t>(pid_), SIGKILL) == 0;
}

bool Process::interrupt() {
  if (poll()) return false;
  return kill(static_cast<pid_t>(pid_), SIGINT) == 0;
}

uint64_t endedChildrenCpuTimeUs() {
  rusage usage{};
  if (getrusage(RUSAGE_CHILDREN, &usage) != 0) return 0;
  auto us = [](const timeval& t) { return uint64_t(t.tv_sec) * 1000000 + uint64_t(t.tv_usec); };
  return us(usage.ru_utime) + us(usage.ru_stime);
}

// Example: a "b c" \"d splits into a, b c and "d. A lone pair of quotes gives one empty argument,
// because a quote sets any. A backslash not followed by a quote, as in C:\x, stays literal.
std::vector<std::string> splitCommandLine(std::string_view line) {
  std::vector<std::string> out;
  std::string current;
  bool inQuotes = false;
  bool any = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char ch = line[i];
    if (ch == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
      current += '"';
      any = true;
      ++i;
    } else if (ch == '"') {
      inQuotes = !inQuotes;
      any = true;
    } else if ((ch == ' ' || ch == '\t') && !inQuotes) {
      if (any) out.push_back(current);
      current.clear();
      any = false;
    } else {
      current += ch;
      any = true;
    }
  }
  if (any) out.push_back(current);
  return out;
}

}  // namespace q7310::os
