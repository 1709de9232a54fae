/*
 * Starts and stops Xvfb, and runs child processes with posix_spawnp, a merged environment and a
 * real-time watchdog. start picks a display number and writes a random cookie into a private
 * authority file with xauth. It then starts Xvfb with -displayfd and blocks until Xvfb reports the
 * number or closes the pipe, making up to eight attempts. runProgram captures a child's standard
 * output and error in an unlinked temporary file and reads it back after the child ends.
 */
#include "testing/xserver.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

namespace q7310::testing {
namespace {

// Copies this process's environment into a map, then lets extra override by key; the result is
// sorted by name with each name once, and entries without = are dropped.
std::vector<std::string> mergedEnvironment(const Environment& extra) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : extra) env[k] = v;
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

// The pointers point into strings, so strings must outlive the result and must not be resized; the
// trailing nullptr ends the list as exec expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// Spawns with standard output and error into outputFd (or /dev/null when -1),
// keeping keepFd open in the child.
int spawn(const std::string& program, std::vector<std::string> args, std::vector<std::string> env, int outputFd,
          int keepFd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outputFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Standard input is /dev/null, so a child never waits for input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  (void)keepFd;  // descriptors without close-on-exec stay open
  args.insert(args.begin(), program);
  auto argv = pointers(args);
  auto envp = pointers(env);
  pid_t pid = -1;
  // Returns -1 when spawning fails, so callers test for a negative pid.
  const int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits for pid, killing it after seconds; the exit code, or none when killed.
std::optional<int> waitWithWatchdog(int pid, unsigned seconds, bool* timedOut) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  // The watchdog sleeps until done or the timeout; the predicate makes a notify that came before
  // the wait still count.
  std::thread watchdog([&] {
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return done; })) {
      *timedOut = true;
      // The kill only ends waitpid below; the status then reports a signal, so the result is
      // nullopt.
      kill(pid, SIGKILL);
    }
  });
  int status = 0;
  // Retries waitpid when a signal interrupts it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(m);
    // done is set under the lock so the watchdog cannot miss it between checking and sleeping; the
    // join after notify keeps the lambda's references to these locals valid.
    done = true;
  }
  cv.notify_all();
  watchdog.join();
  // A normal exit gives its code; an end by any signal, including the watchdog's SIGKILL, gives
  // nullopt.
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return std::nullopt;
}

bool displayTaken(int n) {
  // A display counts as taken when either its lock file or its socket exists.
  return fs::exists("/tmp/.X" + std::to_string(n) + "-lock") || fs::exists("/tmp/.X11-unix/X" + std::to_string(n));
}

}  // namespace

std::unique_ptr<XServer> XServer::start(const fs::path& folder, std::string* error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::random_device random;
  std::mt19937 gen(random());
  for (int attempt = 0; attempt < 8; ++attempt) {
    // Starts at a random number in 90..489 and steps past taken ones: with 137 taken and 138 free
    // it gives :138. Another process may still take it first, which the -displayfd check below
    // catches.
    int number = 90 + static_cast<int>(gen() % 400);
    while (displayTaken(number)) ++number;
    const std::string display = ":" + std::to_string(number);
    auto server = std::unique_ptr<XServer>(new XServer);
    server->display_ = display;
    // One authority file per display number, for example Xauthority137 for :137.
    server->authority_ = folder / ("Xauthority" + display.substr(1));
    {
      // Creates the file empty before xauth adds the entry.
      std::ofstream(server->authority_).flush();
      char cookie[33];
      // Four 8-digit hex words make a 32-character cookie; each snprintf writes 9 bytes, the last
      // terminator landing at cookie[32].
      for (int i = 0; i < 32; i += 8) std::snprintf(cookie + i, 9, "%08x", static_cast<unsigned>(gen()));
      auto env = mergedEnvironment({});
      const int pid = spawn("xauth", {"-q", "-f", server->authority_.string(), "add", display, ".", cookie}, env, -1);
      bool timedOut = false;
      // The comparison is false only for exit code 0; a killed xauth (nullopt) or a nonzero code
      // fails, and this ends start without further attempts.
      if (pid < 0 || waitWithWatchdog(pid, 30, &timedOut) != 0) {
        if (error != nullptr) *error = "xauth could not write the authority file (is xauth installed?)";
        return nullptr;
      }
    }
    int ready[2];
    if (pipe(ready) != 0) {
      if (error != nullptr) *error = "no pipe";
      return nullptr;
    }
    // Only the read end is close-on-exec, so Xvfb inherits the write end it is told to write to,
    // and not the read end.
    fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    const int pid = spawn("Xvfb",
                          {display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-auth",
                           server->authority_.string(), "-noreset", "-displayfd", std::to_string(ready[1])},
                          mergedEnvironment({}), -1, ready[1]);
    // The parent drops its copy of the write end, so read returns 0 once Xvfb closes it or exits,
    // rather than blocking forever.
    close(ready[1]);
    if (pid < 0) {
      close(ready[0]);
      if (error != nullptr) *error = "Xvfb could not be started (is the xvfb package installed?)";
      return nullptr;
    }
    server->pid_ = pid;
    // Xvfb writes its display number once it accepts clients, or ends (pipe closed).
    std::string answer;
    char buffer[32];
    ssize_t n;
    while ((n = read(ready[0], buffer, sizeof buffer)) > 0) {
      answer.append(buffer, static_cast<size_t>(n));
      if (answer.find('\n') != std::string::npos) break;
    }
    close(ready[0]);
    // On failure server still holds the pid, so its destructor at the end of this iteration stops
    // that Xvfb and removes the authority file before the next try.
    if (!answer.empty() && answer.find('\n') != std::string::npos) return server;
    // Lost the race for the number (or failed): try another.
  }
  if (error != nullptr) *error = "Xvfb did not start on any display number";
  return nullptr;
}

XServer::~XServer() {
  if (pid_ > 0) {
    // SIGTERM first, with the watchdog sending SIGKILL after 10 seconds; the wait also reaps the
    // child.
    kill(pid_, SIGTERM);
    bool timedOut = false;
    waitWithWatchdog(pid_, 10, &timedOut);
  }
  std::error_code ec;
  fs::remove(authority_, ec);
}

Environment XServer::environment(const fs::path& home) const {
  std::error_code ec;
  for (const char* sub : {"config", "cache", "data", "runtime"}) fs::create_directories(home / sub, ec);
  // runtime is made owner-only, as XDG_RUNTIME_DIR requires.
  fs::permissions(home / "runtime", fs::perms::owner_all, fs::perm_options::replace, ec);
  return {
      {"DISPLAY", display_},
      {"XAUTHORITY", authority_.string()},
      {"HOME", home.string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_RUNTIME_DIR", (home / "runtime").string()},
      {"GSETTINGS_BACKEND", "memory"},
      {"GDK_BACKEND", "x11"},
      {"NO_AT_BRIDGE", "1"},
      {"GTK_THEME", "Adwaita"},
  };
}

RunResult runProgram(const fs::path& program, const std::vector<std::string>& args, const Environment& extra,
                     unsigned timeoutSeconds) {
  RunResult result;
  char name[] = "/tmp/q7310-run-XXXXXX";
  // mkstemp fills in the X's; unlinking at once leaves a nameless file that disappears when out is
  // closed.
  const int out = mkstemp(name);
  if (out < 0) return result;
  unlink(name);
  // One descriptor serves as standard output and error, so their text interleaves in write order.
  const int pid = spawn(program.string(), args, mergedEnvironment(extra), out);
  if (pid < 0) {
    close(out);
    return result;
  }
  // Waits first, then rewinds and reads the whole file; on a mkstemp or spawn failure the result
  // stays empty, with no exit code and timedOut false.
  result.exitCode = waitWithWatchdog(pid, timeoutSeconds, &result.timedOut);
  lseek(out, 0, SEEK_SET);
  char buffer[4096];
  ssize_t n;
  while ((n = read(out, buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<size_t>(n));
  close(out);
  return result;
}

}  // namespace q7310::testing
