// Resources: pictures, icons, texts and other data a module (library or
// program) carries, looked up by type and identifier as the platform's
// resource calls do. A module publishes one table under the symbol
// Q7310_RESOURCE_TABLE_SYMBOL; the build makes it from files (cmake:
// q7310_resources). Icons and bitmaps are stored as PNG files.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/ui/api.h"
#include "platform/ui/types.h"

extern "C" {

struct Q7310ResourceEntry {
  uint32_t type;             // the type's number, or 0 when typeName names it
  const char* typeName;      // "TEXT", or nullptr
  uint32_t id;               // the identifier's number, or 0 when name gives it
  const char* name;          // "HAND0", or nullptr
  const unsigned char* data;
  uint32_t size;
};

struct Q7310ResourceTable {
  uint32_t count;
  const Q7310ResourceEntry* entries;
};

}  // extern "C"

#define Q7310_RESOURCE_TABLE_SYMBOL "q7310_resource_table"

namespace q7310::os {
class Library;
}

namespace q7310::ui {

// Resource types by the platform's numbers.
namespace rt {
inline constexpr uint32_t kCursor = 1;
inline constexpr uint32_t kBitmap = 2;
inline constexpr uint32_t kIcon = 3;
inline constexpr uint32_t kMenu = 4;
inline constexpr uint32_t kDialog = 5;
inline constexpr uint32_t kString = 6;
inline constexpr uint32_t kData = 10;
}  // namespace rt

// A type or identifier: a number, or a name (compared ignoring letter case).
struct ResourceName {
  uint32_t number = 0;
  std::string_view text;
  ResourceName(uint32_t n) : number(n) {}             // NOLINT: numbers read as names
  ResourceName(const char* t) : text(t) {}            // NOLINT
  ResourceName(std::string_view t) : text(t) {}       // NOLINT
};

// The resources of the module (library or program) this is linked into:
// defined by the table the build makes for it (q7310_resources).
const Q7310ResourceTable& ownResources();

// The resource's bytes; nullopt when the table has none of that type and identifier.
Q7310_UI_API std::optional<std::span<const uint8_t>> findResource(const Q7310ResourceTable& table, ResourceName type,
                                                                  ResourceName id);
// The same in a loaded library's table; nullopt also when it has no table.
Q7310_UI_API std::optional<std::span<const uint8_t>> findResource(const os::Library& library, ResourceName type,
                                                                  ResourceName id);

// Decodes a PNG picture (any color type and depth) into RGBA; nullopt for
// bytes that are not a whole PNG picture.
Q7310_UI_API std::optional<Image> decodePng(std::span<const uint8_t> bytes);
// An icon or bitmap resource as a picture.
Q7310_UI_API std::optional<Image> loadImageResource(const Q7310ResourceTable& table, ResourceName type, ResourceName id);
// A text resource (type rt::kString, or any type holding text), "" when absent.
Q7310_UI_API std::string loadTextResource(const Q7310ResourceTable& table, ResourceName type, ResourceName id);

}  // namespace q7310::ui
