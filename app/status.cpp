// q7310 status: shows the status the port monitor publishes for its ports,
// read from the shared status records as any other process would read them.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/commands.h"
#include "app/text_format.h"
#include "common/cli/options.h"
#include "common/status_share.h"
#include "platform/os/clock.h"
#include "platform/os/paths.h"

namespace q7310::app {

namespace {

constexpr uint32_t kDefaultIntervalMs = 500;

struct Options {
  bool watch = false;
  uint32_t intervalMs = kDefaultIntervalMs;
  uint64_t count = 0;  // 0: no limit
  std::vector<std::string> ports;
};

cli::Parser statusParser(Options& o) {
  cli::Parser parser("q7310 status", "[--watch] [--interval MS] [--count N] [PORT...]",
                     "Shows, one line per port, the printer status the port monitor publishes while a job\n"
                     "holds the port: state, download phase, status code and counters. Without PORT, every\n"
                     "port that publishes a status under the root.");
  parser.flag("watch", 'w', "keep showing: a line whenever a port's record changes; waits for a port that "
                            "publishes nothing yet",
              [&o] { o.watch = true; })
      .value("interval", 0, "MS", "how often --watch looks, 1 to 3600000 (default 500)",
             cli::integerInto(o.intervalMs, 1, 3'600'000, "a number of milliseconds"))
      .value("count", 0, "N", "with --watch, stop after N looks",
             cli::integerInto(o.count, 1, 1'000'000'000'000, "a number of looks"))
      .note("Exit status: 0 when every port asked for was shown, 1 when a port (or, without PORT,\n"
            "any port) publishes nothing (with --watch --count: at the last look), 2 bad options.");
  return parser;
}

class Watcher {
 public:
  explicit Watcher(const Options& options) : options_(options) {}

  // Opens what exists of the ports asked for (or all published ones) and
  // prints the lines of those whose line changed since it was last printed.
  // Returns the ports asked for that publish nothing (without ports: one
  // empty name when none publishes).
  std::vector<std::string> look(bool stamped) {
    std::vector<std::string> missing;
    std::vector<std::string> ports = options_.ports.empty() ? share::publishedPorts() : options_.ports;
    if (options_.ports.empty() && ports.empty() && sections_.empty()) missing.emplace_back();
    for (const std::string& port : ports) {
      if (sections_.count(port) == 0) {
        auto section = share::StatusSection::open(port);
        if (!section) {
          missing.push_back(port);
          // A port publishes only while the port monitor has it open, that
          // is while a job is being printed on it.
          if (!warned_[port]) {
            if (options_.watch) {
              std::fprintf(stderr, "q7310 status: %s: no job holds the port now; waiting for one\n", port.c_str());
            } else {
              std::fprintf(stderr,
                           "q7310 status: %s: no job holds the port now, so nothing publishes its status "
                           "(q7310 status --watch %s waits for one)\n",
                           port.c_str(), port.c_str());
            }
            warned_[port] = true;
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
  if (auto code = statusParser(options).parseOrExit(args, options.ports)) return *code;

  Watcher watcher(options);
  if (!options.watch) {
    auto missing = watcher.look(false);
    if (!missing.empty() && options.ports.empty()) {
      std::fprintf(stderr,
                   "q7310 status: no port publishes a status under %s: no job holds a port now "
                   "(q7310 status --watch waits for one)\n",
                   os::root().string().c_str());
    }
    return missing.empty() ? 0 : 1;
  }
  for (uint64_t round = 1;; ++round) {
    const auto missing = watcher.look(true);
    if (options.count != 0 && round >= options.count) {
      for (const std::string& port : missing) {
        std::fprintf(stderr, "q7310 status: %s%s published a status in %llu look%s; ending with 1\n",
                     port.empty() ? "no port" : port.c_str(), port.empty() ? "" : " never",
                     static_cast<unsigned long long>(round), round == 1 ? "" : "s");
      }
      return missing.empty() ? 0 : 1;
    }
    os::sleepMs(options.intervalMs);
  }
}

}  // namespace q7310::app
