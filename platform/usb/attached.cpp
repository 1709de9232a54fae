// Devices a process attaches itself, and the watches that report arrivals
// and removals.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/thread.h"
#include "platform/usb/backend.h"

namespace q7310::usb {

namespace {

// Ids start at 1 and only grow, so an id is never reused within a process.
struct AttachedTable {
  std::mutex mutex;
  uint64_t nextId = 1;
  std::map<uint64_t, AttachedDevice> devices;
  // Every live watch's wake event, so an attach or detach is seen at once.
  std::set<os::Event*> watches;
};

AttachedTable& table() {
  static AttachedTable* t = new AttachedTable;  // outlives every static user
  return *t;
}

class Attached final : public detail::Backend {
 public:
  // Each device's location is "attached:" plus its id, for example "attached:3", and open matches
  // it back.
  std::vector<Device> devices() override {
    std::lock_guard lock(table().mutex);
    std::vector<Device> out;
    for (const auto& [id, d] : table().devices) {
      out.push_back({d.vendorId, d.productId, d.instance, d.portNumber, d.printerClass, DeviceKind::Emulated,
                     "attached:" + std::to_string(id)});
    }
    return out;
  }

  // The opener is copied under the lock and called outside it, so an opener that calls back into
  // the table does not relock the std::mutex. A missing match sets kErrorFileNotFound, and a null
  // channel from the opener sets kErrorGenFailure.
  std::unique_ptr<DeviceChannel> open(const Device& device) override {
    std::function<std::unique_ptr<DeviceChannel>()> opener;
    {
      std::lock_guard lock(table().mutex);
      for (const auto& [id, d] : table().devices) {
        if ("attached:" + std::to_string(id) == device.location) opener = d.open;
      }
    }
    auto channel = opener ? opener() : nullptr;
    if (!channel) os::setLastError(opener ? os::kErrorGenFailure : os::kErrorFileNotFound);
    return channel;
  }
};

}  // namespace

namespace detail {

Backend& attachedBackend() {
  static Attached backend;
  return backend;
}

// Setting every watch's event makes its thread rescan before its poll time ends.
void devicesChanged() {
  std::lock_guard lock(table().mutex);
  for (os::Event* wake : table().watches) wake->set();
}

}  // namespace detail

std::unique_ptr<Attachment> attachDevice(AttachedDevice device) {
  uint64_t id = 0;
  {
    std::lock_guard lock(table().mutex);
    id = table().nextId++;
    table().devices.emplace(id, std::move(device));
  }
  // devicesChanged takes the lock itself, so it runs only after the scope above has released it.
  detail::devicesChanged();
  return std::make_unique<Attachment>(id);
}

Attachment::~Attachment() {
  {
    std::lock_guard lock(table().mutex);
    table().devices.erase(id_);
  }
  detail::devicesChanged();
}

// ---- Watches ----

struct DeviceWatch::State {
  std::string interfaceClass;
  Callback callback;
  uint32_t pollMs = 500;
  std::unique_ptr<os::Event> wake;
  std::atomic<bool> stop{false};
  std::unique_ptr<os::Thread> thread;
};

std::unique_ptr<DeviceWatch> DeviceWatch::start(std::string_view interfaceClass, Callback callback, uint32_t pollMs) {
  auto state = std::make_shared<State>();
  state->interfaceClass = std::string(interfaceClass);
  state->callback = std::move(callback);
  // A poll time of 0 becomes 1 ms. The initial scan comes before the thread starts, so interfaces
  // already present raise no Arrival.
  state->pollMs = std::max<uint32_t>(pollMs, 1);
  state->wake = os::Event::create("");
  if (!state->wake) return nullptr;
  std::vector<std::string> initial = presentInterfaces(interfaceClass);
  {
    std::lock_guard lock(table().mutex);
    table().watches.insert(state->wake.get());
  }
  State* s = state.get();
  state->thread = os::Thread::start([s, known = std::set<std::string>(initial.begin(), initial.end())]() mutable {
    while (!s->stop) {
      s->wake->wait(s->pollMs);
      // The event is reset before the scan, so a wake during the scan causes one more scan.
      s->wake->reset();
      if (s->stop) break;
      std::vector<std::string> now = presentInterfaces(s->interfaceClass);
      std::set<std::string> present(now.begin(), now.end());
      // Removals are reported before arrivals, and stop is checked before each callback so the
      // destructor can cut reporting short.
      for (const std::string& path : known) {
        if (!present.count(path) && !s->stop) s->callback(DeviceEvent::Removal, path);
      }
      for (const std::string& path : now) {
        if (!known.count(path) && !s->stop) s->callback(DeviceEvent::Arrival, path);
      }
      known = std::move(present);
    }
  });
  if (!state->thread) {
    std::lock_guard lock(table().mutex);
    table().watches.erase(state->wake.get());
    return nullptr;
  }
  return std::unique_ptr<DeviceWatch>(new DeviceWatch(std::move(state)));
}

DeviceWatch::~DeviceWatch() {
  {
    std::lock_guard lock(table().mutex);
    // The watch is unregistered first so no more wakes arrive; the thread is then stopped, woken
    // and waited for without a limit.
    table().watches.erase(state_->wake.get());
  }
  state_->stop = true;
  state_->wake->set();
  state_->thread->wait(os::kInfinite);
}

}  // namespace q7310::usb
