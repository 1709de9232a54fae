// Menus as data: items with identifiers, texts, check marks, a default item
// and submenus, shown by a host as a popup at a point.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/api.h"

namespace q7310::ui {

struct MenuItem {
  int id = 0;  // 0 for separators and submenu headers
  std::string text;
  bool checked = false;
  bool enabled = true;
  bool isDefault = false;  // shown in bold, chosen by a double click on a tray icon
  bool separator = false;
  std::vector<MenuItem> submenu;

  static MenuItem item(int id, std::string text) {
    MenuItem m;
    m.id = id;
    m.text = std::move(text);
    return m;
  }
  static MenuItem line() {
    MenuItem m;
    m.separator = true;
    return m;
  }
  static MenuItem popup(std::string text, std::vector<MenuItem> items) {
    MenuItem m;
    m.text = std::move(text);
    m.submenu = std::move(items);
    return m;
  }
};

struct Menu {
  std::vector<MenuItem> items;

  // The item with the identifier anywhere in the menu, nullptr if none.
  Q7310_UI_API MenuItem* find(int id);
  Q7310_UI_API const MenuItem* find(int id) const;
  // Check or enable by identifier; false when there is no such item.
  Q7310_UI_API bool check(int id, bool checked);
  Q7310_UI_API bool enable(int id, bool enabled);
  Q7310_UI_API bool setText(int id, std::string text);
};

}  // namespace q7310::ui
