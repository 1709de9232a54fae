// A second process for the multi-process tests of the named objects.
//   hold-mutex NAME          own the mutex, signal NAME.ready, exit without releasing
//   hold-mutex-until NAME    own the mutex, signal NAME.ready, release it once NAME.done is set
//   write-section NAME TEXT  create the section, write TEXT, signal NAME.ready, wait for NAME.done
//   read-section NAME        print the section's text; exit 3 if it does not exist
//   first-token NAME         write argv[0] (the command line's first token) into the existing section NAME
//   burn-cpu MS              use MS milliseconds of CPU time, then exit 0
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <string>

#include "platform/os/clock.h"
#include "platform/os/kernel_objects.h"

using namespace q7310::os;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string command = argv[1];
  std::string name = argv[2];
  if (command == "hold-mutex") {
    auto mutex = Mutex::create(name);
    if (!mutex || mutex->wait(5000) != WaitResult::Signalled) return 4;
    auto ready = Event::create(name + ".ready");
    ready->set();
    _Exit(0);  // dies owning it
  }
  if (command == "hold-mutex-until") {
    auto mutex = Mutex::create(name);
    if (!mutex || mutex->wait(5000) != WaitResult::Signalled) return 4;
    auto ready = Event::create(name + ".ready");
    auto done = Event::create(name + ".done");
    ready->set();
    const bool told = done->wait(60000) == WaitResult::Signalled;
    mutex->release();
    return told ? 0 : 6;
  }
  if (command == "write-section" && argc >= 4) {
    bool existed = true;
    auto section = Section::create(name, 64, &existed);
    if (!section) return 4;
    std::strncpy(reinterpret_cast<char*>(section->data()), argv[3], 63);
    auto ready = Event::create(name + ".ready");
    auto done = Event::create(name + ".done");
    ready->set();
    return done->wait(20000) == WaitResult::Signalled ? (existed ? 5 : 0) : 6;
  }
  if (command == "burn-cpu") {
    const std::clock_t until = std::clock() + std::clock_t(std::atol(name.c_str())) * CLOCKS_PER_SEC / 1000;
    volatile unsigned sink = 0;
    while (std::clock() < until) sink = sink + 1;
    return 0;
  }
  if (command == "first-token") {
    auto section = Section::open(name, 64);
    if (!section) return 3;
    std::strncpy(reinterpret_cast<char*>(section->data()), argv[0], 63);
    return 0;
  }
  if (command == "read-section") {
    auto section = Section::open(name);
    if (!section) return 3;
    std::printf("%.*s\n", static_cast<int>(section->size()), reinterpret_cast<const char*>(section->data()));
    return 0;
  }
  return 2;
}
