// CMenuWnd: a popup menu built from a menu skin
// (<Menu><MenuElement name="..." text="..." userdata="..."/>...</Menu>, a
// <Window> wrapper is accepted) or from items added in code. Choosing an item
// posts WM_MENUCLICK to the owner window with a new MenuCmd in wParam (the
// receiver deletes it); the menu closes itself on a choice or a click outside.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/kit/ui_types.h"

typedef struct _GtkWidget GtkWidget;

namespace lanterna {

struct MenuCmd {
  char16_t szName[256] = {};       // the item's name, NUL-terminated (cut to 255 units)
  char16_t szUserData[1024] = {};  // the item's user data (cut to 1023 units)
  char16_t szText[1024] = {};      // the item's text
};

class CMenuWnd {
 public:
  explicit CMenuWnd(HWND owner);
  ~CMenuWnd();
  CMenuWnd(const CMenuWnd&) = delete;
  CMenuWnd& operator=(const CMenuWnd&) = delete;

  // Adds the items of a menu skin (resource name or XML text). False with
  // GetError() when it cannot be read or parsed.
  bool LoadSkin(std::string_view skin);
  const std::string& GetError() const { return error_; }

  void AddItem(std::string_view name, std::string_view text, std::string_view userData = {});
  void AddSeparator();
  void RemoveAll();
  int GetCount() const { return static_cast<int>(items_.size()); }
  std::string GetItemName(int index) const;

  // Pops the menu up at a point in the owner's client coordinates.
  bool Show(UiPoint ownerClientPoint);
  void Close();
  bool IsShown() const;
  // Chooses an item as a click would (posts WM_MENUCLICK). False when absent.
  bool ClickItem(std::string_view name);

 private:
  struct Item {
    std::string name;
    std::string text;
    std::string userData;
    bool separator = false;
  };
  void Rebuild();
  void Choose(const Item& item);
  static void OnActivate(GtkWidget* widget, void* data);

  HWND owner_;
  GtkWidget* menu_ = nullptr;
  std::vector<Item> items_;
  std::string error_;
};

}  // namespace lanterna
