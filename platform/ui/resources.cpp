/*
 * Finds resources in a module's table by type and identifier, then turns the found bytes into an
 * RGBA picture or a string. The lookup walks the table in order and returns a span over the
 * entry's own bytes. The library overload first fetches the table through the exported symbol.
 * Pictures are decoded with libpng's simplified API in two stages: the begin call reads the
 * header, the size is checked, and the finish call decodes into a buffer sized for RGBA.
 */
#include "platform/ui/resources.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "platform/os/library.h"
#include "platform/os/paths.h"

namespace q7310::ui {
namespace {

// A text name matches only entries that carry a name, compared ignoring case. A number matches
// only entries with no name. So a named entry never answers a numeric lookup, even when its number
// field is 0.
bool matches(uint32_t number, const char* text, const ResourceName& name) {
  if (!name.text.empty()) return text != nullptr && os::equalsIgnoreCase(text, name.text);
  return text == nullptr && number == name.number;
}

}  // namespace

std::optional<std::span<const uint8_t>> findResource(const Q7310ResourceTable& table, ResourceName type,
                                                     ResourceName id) {
  // The first match wins, so when two entries share a type and identifier, the earlier one is
  // returned.
  for (uint32_t i = 0; i < table.count; ++i) {
    const Q7310ResourceEntry& e = table.entries[i];
    if (matches(e.type, e.typeName, type) && matches(e.id, e.name, id)) {
      return std::span<const uint8_t>(e.data, e.size);
    }
  }
  return std::nullopt;
}

std::optional<std::span<const uint8_t>> findResource(const os::Library& library, ResourceName type, ResourceName id) {
  const auto* table = static_cast<const Q7310ResourceTable*>(library.symbol(Q7310_RESOURCE_TABLE_SYMBOL));
  if (table == nullptr) return std::nullopt;
  return findResource(*table, type, id);
}

std::optional<Image> decodePng(std::span<const uint8_t> bytes) {
  // Checking the 8-byte signature first rejects short or non-PNG data before libpng parses
  // anything.
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::nullopt;
  png_image image;
  // libpng's simplified API needs the control struct zeroed and its version set before the begin
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return std::nullopt;
  // Pictures of icons and dialogs are small; anything huge is not one of ours.
  if (image.width == 0 || image.height == 0 || image.width > 8192 || image.height > 8192) {
    png_image_free(&image);
    return std::nullopt;
  }
  // The output format is set after the header is read, which makes libpng convert any color type
  // and depth to 8-bit RGBA. PNG_IMAGE_SIZE then gives width*height*4 bytes, for example 1024 for
  // a 16x16 icon.
  image.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 tells libpng to use tightly packed rows, which matches the buffer sized just
  // above.
  if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

std::optional<Image> loadImageResource(const Q7310ResourceTable& table, ResourceName type, ResourceName id) {
  auto bytes = findResource(table, type, id);
  if (!bytes) return std::nullopt;
  return decodePng(*bytes);
}

std::string loadTextResource(const Q7310ResourceTable& table, ResourceName type, ResourceName id) {
  auto bytes = findResource(table, type, id);
  if (!bytes) return {};
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

}  // namespace q7310::ui
