/*
 * Holds one color world, together with the key it was built for, behind a mutex. find returns the
 * world only for an equal key, comparing profile bytes, intent and tone, while keep and clear swap
 * it out. profileBytes reads a whole open file to build such a key, and shareWorld wraps a built
 * world so that disposeColorWorld runs when its last holder lets go.
 */
#include "Q5150FLT/pipeline/world_cache.h"

#include <mutex>

namespace q7310::flt::pipeline {
namespace {

struct Kept {
  std::mutex lock;
  WorldKey key;
  SharedWorld world;
};

Kept& kept() {
  static Kept k;
  return k;
}

}  // namespace

std::optional<std::vector<uint8_t>> profileBytes(os::FileHandle file) {
  const auto size = os::fileHandleSize(file);
  if (!size) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(*size));
  const auto got = os::readFileAt(file, 0, bytes);
  if (!got || *got != bytes.size()) return std::nullopt;
  return bytes;
}

SharedWorld WorldCache::find(const WorldKey& key) {
  Kept& k = kept();
  std::lock_guard guard(k.lock);
  return k.world && k.key == key ? k.world : nullptr;
}

void WorldCache::keep(WorldKey key, SharedWorld world) {
  Kept& k = kept();
  SharedWorld old;  // released outside the lock
  std::lock_guard guard(k.lock);
  old = std::move(k.world);
  k.key = std::move(key);
  k.world = std::move(world);
}

void WorldCache::clear() {
  Kept& k = kept();
  // Declared before the guard, so the old world and the key bytes are destroyed after the lock is
  // released.
  SharedWorld old;
  WorldKey oldKey;
  std::lock_guard guard(k.lock);
  old = std::move(k.world);
  oldKey = std::move(k.key);
  k.key = WorldKey{};
}

SharedWorld shareWorld(cmm::ColorWorld* world) {
  if (world == nullptr) return nullptr;
  return SharedWorld(world, [](const cmm::ColorWorld* w) { cmm::disposeColorWorld(const_cast<cmm::ColorWorld*>(w)); });
}

}  // namespace q7310::flt::pipeline
