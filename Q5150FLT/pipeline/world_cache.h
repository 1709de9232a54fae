// The color world of the last page, kept for the next pages of the same
// profiles: building a world costs more than matching a photo page with it,
// and the spooler prints page after page with one pair of profiles.
// A world is reused only for the same profile bytes (read from the open
// files, so a profile replaced under the same name gives a new world), the
// same intent and the same output tone tables. One world is kept; another
// key replaces it. It is dropped with the engine's library or by clear().
// Safe to use from several threads; a world handed out stays valid while
// its holder keeps it, even after it left the cache.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Q5150FLT/cmm/color_world.h"
#include "platform/os/file_handle.h"

namespace q7310::flt::pipeline {

using SharedWorld = std::shared_ptr<const cmm::ColorWorld>;

struct WorldKey {
  std::vector<uint8_t> input;   // the profiles' bytes
  std::vector<uint8_t> output;
  uint32_t intent = 0;
  std::vector<uint8_t> outputTone;  // empty when no output curve is folded in
  bool operator==(const WorldKey&) const = default;
};

// The whole file behind an open profile; nullopt when it cannot be read.
std::optional<std::vector<uint8_t>> profileBytes(os::FileHandle file);

class WorldCache {
 public:
  // The kept world for this key, or null.
  static SharedWorld find(const WorldKey& key);
  static void keep(WorldKey key, SharedWorld world);
  static void clear();
};

// Takes ownership of a world built by cmm::createColorWorld; null stays null.
SharedWorld shareWorld(cmm::ColorWorld* world);

}  // namespace q7310::flt::pipeline
