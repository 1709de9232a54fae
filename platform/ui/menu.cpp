/*
 * Finds menu items by identifier through a depth-first search of submenus. The check, enable and
 * setText calls use that search and report whether an item was found.
 */
#include "platform/ui/menu.h"

namespace q7310::ui {
namespace {

template <typename Items>
auto findIn(Items& items, int id) -> decltype(&items[0]) {
  for (auto& item : items) {
    // Identifier 0 never matches, so separators and headers are never returned. Among duplicates,
    // the first in depth-first order wins.
    if (!item.separator && item.id == id && id != 0) return &item;
    if (auto* inner = findIn(item.submenu, id)) return inner;
  }
  return nullptr;
}

}  // namespace

MenuItem* Menu::find(int id) { return findIn(items, id); }
const MenuItem* Menu::find(int id) const { return findIn(items, id); }

bool Menu::check(int id, bool checked) {
  MenuItem* item = find(id);
  if (item != nullptr) item->checked = checked;
  return item != nullptr;
}

bool Menu::enable(int id, bool enabled) {
  MenuItem* item = find(id);
  if (item != nullptr) item->enabled = enabled;
  return item != nullptr;
}

bool Menu::setText(int id, std::string text) {
  MenuItem* item = find(id);
  if (item != nullptr) item->text = std::move(text);
  return item != nullptr;
}

}  // namespace q7310::ui
