// A watch is a pair of named objects of the root's namespace, so that changes
// made in any process reach it: a small section that holds what the watch
// wants and the changes pending, and an event of the same name that wakes it.
// A change looks up the watches (the sections under the watch prefix), adds
// its flags to those that want them and sets their events. A process that
// dies takes its watches with it.
#include "platform/spooler/notifications.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/os/errors.h"
#include "platform/os/paths.h"
#include "platform/os/thread.h"
#include "platform/spooler/linux/state.h"

namespace q7310::spooler {

namespace {

constexpr std::string_view kWatchPrefix = "Q7310Spooler.Watch.";

// The watch section: what the watch wants, and the changes not yet taken.
constexpr size_t kOffPending = 0;
constexpr size_t kOffFilter = 4;  // written last: 0 means not ready yet
constexpr size_t kOffServer = 8;
constexpr size_t kOffNameLength = 12;
constexpr size_t kOffName = 16;
constexpr size_t kWatchSize = 512;
constexpr size_t kMaxName = kWatchSize - kOffName;

std::atomic_ref<uint32_t> field(os::Section& section, size_t offset) {
  return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(section.data() + offset));
}

std::string newWatchName() {
  static std::atomic<uint32_t> next{1};
  return std::string(kWatchPrefix) + std::to_string(os::currentProcessId()) + "." + std::to_string(next++);
}

void deliver(std::string_view printerName, uint32_t flags, bool serverOnly) {
  for (const std::string& name : os::listSections()) {
    if (name.rfind(kWatchPrefix, 0) != 0) continue;
    auto section = os::Section::open(name, kWatchSize);
    if (!section) continue;  // ended meanwhile
    const uint32_t filter = field(*section, kOffFilter).load(std::memory_order_acquire);
    const uint32_t wanted = flags & filter;
    if (wanted == 0) continue;
    if (field(*section, kOffServer).load() == 0) {
      if (serverOnly) continue;
      const uint32_t length = std::min<uint32_t>(field(*section, kOffNameLength).load(), kMaxName);
      std::string_view watched(reinterpret_cast<const char*>(section->data() + kOffName), length);
      if (!os::equalsIgnoreCase(watched, printerName)) continue;
    }
    field(*section, kOffPending).fetch_or(wanted);
    // The flags are in place before the event is set, so a waiter that wakes
    // always finds them.
    if (auto event = os::Event::open(name)) event->set();
  }
}

}  // namespace

namespace detail {

void raiseChange(std::string_view printerName, uint32_t changeFlags) {
  deliver(printerName, changeFlags, printerName.empty());
}

}  // namespace detail

void notifyPortChange(uint32_t portChangeFlags) { deliver({}, portChangeFlags & kPrinterChangePort, true); }

std::unique_ptr<ChangeNotification> ChangeNotification::create(PrinterHandle serverOrPrinter, uint32_t filter) {
  auto target = detail::handleTarget(serverOrPrinter);
  if (!target) {
    os::setLastError(os::kErrorInvalidHandle);
    return nullptr;
  }
  if (filter == 0 || target->printer.size() > kMaxName) {
    os::setLastError(os::kErrorInvalidParameter);
    return nullptr;
  }
  const std::string name = newWatchName();
  // The event first: a change that finds the section can always wake it.
  auto event = os::Event::create(name);
  if (!event) return nullptr;
  auto section = os::Section::create(name, kWatchSize);
  if (!section) return nullptr;
  field(*section, kOffServer).store(target->server ? 1 : 0);
  field(*section, kOffNameLength).store(static_cast<uint32_t>(target->printer.size()));
  std::memcpy(section->data() + kOffName, target->printer.data(), target->printer.size());
  field(*section, kOffFilter).store(filter, std::memory_order_release);
  return std::unique_ptr<ChangeNotification>(new ChangeNotification(std::move(event), std::move(section)));
}

ChangeNotification::ChangeNotification(std::unique_ptr<os::Event> event, std::unique_ptr<os::Section> section)
    : event_(std::move(event)), section_(std::move(section)) {}

ChangeNotification::~ChangeNotification() {
  // No change may find a half-closed watch that still wants something.
  field(*section_, kOffFilter).store(0);
}

os::WaitResult ChangeNotification::wait(uint32_t timeoutMs) { return event_->wait(timeoutMs); }

uint32_t ChangeNotification::takeChanges() {
  // Reset before taking: a change that comes in between sets the event again.
  event_->reset();
  return field(*section_, kOffPending).exchange(0);
}

void ChangeNotification::wake() { event_->set(); }

}  // namespace q7310::spooler
