// Another process that owns a named mutex until it is let go (or dies owning
// it), for tests of waits on a mutex that a hung or dead process holds. It
// runs in real time, so the test waits for it in real time: the virtual clock
// stands still meanwhile. Needs the os_test_child program beside the test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/os/kernel_objects.h"
#include "platform/os/process.h"
#include "testing/temp_root.h"

namespace q7310::testing {

class ForeignMutexHolder {
 public:
  // dies: the process ends owning the mutex instead of waiting to let go.
  explicit ForeignMutexHolder(const std::string& mutexName, bool dies = false) {
    ready_ = os::Event::create(mutexName + ".ready");
    letGo_ = os::Event::create(mutexName + ".done");
    process_ = os::Process::start((buildOutputFolder() / "os_test_child").string(),
                                  {dies ? "hold-mutex" : "hold-mutex-until", mutexName});
    EXPECT_TRUE(process_);
    EXPECT_TRUE(realWait([&] { return ready_->isSignalled() || !process_ || process_->exitCode(); }));
    EXPECT_TRUE(ready_->isSignalled()) << "the other process did not get " << mutexName;
    if (dies) {
      EXPECT_TRUE(realWait([&] { return process_->exitCode().has_value(); }));
    }
  }
  ~ForeignMutexHolder() { letGo(); }
  void letGo() {
    letGo_->set();
    if (process_) {
      EXPECT_TRUE(realWait([&] { return process_->exitCode().has_value(); }));
    }
  }

 private:
  template <typename Done>
  static bool realWait(Done done) {
    for (int i = 0; i < 30000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  }
  std::unique_ptr<os::Event> ready_;
  std::unique_ptr<os::Event> letGo_;
  std::unique_ptr<os::Process> process_;
};

}  // namespace q7310::testing
