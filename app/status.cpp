// q7310 status: shows the status the port monitor publishes for its ports,
// read from the shared status records as any other process would read them.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/commands.h"
#include "common/status_share.h"
#include "platform/os/clock.h"
#include "platform/os/paths.h"

namespace q7310::app {

namespace {

constexpr uint32_t kDefaultIntervalMs = 500;

void statusUsage() {
  std::puts(
      "usage: q7310 status [--watch] [--interval MS] [--count N] [PORT...]\n"
      "Shows, one line per port, the printer status the port monitor publishes:\n"
      "state, download phase, status code and counters. Without PORT, every port\n"
      "that publishes a status under the root.\n"
      "  --watch        keep showing; a line is printed whenever a port's record changes\n"
      "  --interval MS  how often --watch looks (default 500)\n"
      "  --count N      with --watch, stop after N looks\n"
      "Exit status: 0 when every port asked for was shown, 1 when a port (or, without\n"
      "PORT, any port) publishes nothing (with --watch --count: at the last look),\n"
      "2 for a usage error.");
}

struct Options {
  bool watch = false;
  uint32_t intervalMs = kDefaultIntervalMs;
  uint64_t count = 0;  // 0: no limit
  std::vector<std::string> ports;
};

bool parseNumber(const std::string& text, uint64_t& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12) return false;
  value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

// 0 parsed, 1 help shown, 2 usage error.
int parseOptions(const std::vector<std::string>& args, Options& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      statusUsage();
      return 1;
    }
    if (arg == "--watch" || arg == "-w") {
      options.watch = true;
      continue;
    }
    if (arg == "--interval" || arg == "--count") {
      uint64_t value = 0;
      if (i + 1 >= args.size() || !parseNumber(args[i + 1], value) || value == 0 ||
          (arg == "--interval" && value > 3'600'000)) {
        std::fprintf(stderr, "q7310 status: %s needs a positive number\n", arg.c_str());
        return 2;
      }
      ++i;
      if (arg == "--interval") {
        options.intervalMs = static_cast<uint32_t>(value);
      } else {
        options.count = value;
      }
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "q7310 status: unknown option '%s' (--help lists them)\n", arg.c_str());
      return 2;
    }
    options.ports.push_back(arg);
  }
  return 0;
}

std::string timeStamp() {
  const os::LocalTime t = os::localTimeNow();
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d ", t.hour, t.minute, t.second, t.milliseconds);
  return text;
}

class Watcher {
 public:
  explicit Watcher(const Options& options) : options_(options) {}

  // Opens what exists of the ports asked for (or all published ones) and
  // prints the lines of those whose line changed since it was last printed. Returns how many ports
  // asked for publish nothing (without ports: 1 when none publishes).
  int look(bool stamped) {
    int missing = 0;
    std::vector<std::string> ports = options_.ports.empty() ? share::publishedPorts() : options_.ports;
    if (options_.ports.empty() && ports.empty() && sections_.empty()) missing = 1;
    for (const std::string& port : ports) {
      if (sections_.count(port) == 0) {
        auto section = share::StatusSection::open(port);
        if (!section) {
          ++missing;
          if (!warned_[port]) {
            std::fprintf(stderr, "q7310 status: %s: no status published (is the port open?)\n", port.c_str());
            warned_[port] = options_.watch;
          }
          continue;
        }
        sections_[port] = std::move(section);
      }
    }
    for (auto& [port, section] : sections_) {
      const std::string line = share::describeRecord(port, section->read());
      auto& last = lastShown_[port];
      if (last && *last == line) continue;
      last = line;
      std::printf("%s%s\n", stamped ? timeStamp().c_str() : "", line.c_str());
    }
    std::fflush(stdout);
    return missing;
  }

 private:
  const Options& options_;
  std::map<std::string, std::unique_ptr<share::StatusSection>> sections_;
  std::map<std::string, std::optional<std::string>> lastShown_;
  std::map<std::string, bool> warned_;
};

}  // namespace

int runStatus(const std::vector<std::string>& args) {
  Options options;
  if (int parsed = parseOptions(args, options); parsed != 0) return parsed == 1 ? 0 : 2;

  Watcher watcher(options);
  if (!options.watch) {
    int missing = watcher.look(false);
    if (missing != 0 && options.ports.empty()) {
      std::fprintf(stderr, "q7310 status: no port publishes a status under %s\n", os::root().string().c_str());
    }
    return missing == 0 ? 0 : 1;
  }
  for (uint64_t round = 1;; ++round) {
    const int missing = watcher.look(true);
    if (options.count != 0 && round >= options.count) return missing == 0 ? 0 : 1;
    os::sleepMs(options.intervalMs);
  }
}

}  // namespace q7310::app
