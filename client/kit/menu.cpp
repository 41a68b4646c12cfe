/*
 * Implements a popup menu over a GtkMenu whose entries are rebuilt from items_ after every change.
 * Each GTK item stores its one-based position. Activation maps that position back to the Item,
 * copies its strings into a heap MenuCmd as UTF-16 and posts WM_MENUCLICK to the owner. LoadSkin
 * reads a resource or inline XML and adds one entry for each MenuElement or Separator.
 */
#include "client/kit/menu.h"

#include <gtk/gtk.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstring>

#include "client/kit/paint_manager.h"
#include "client/kit/window.h"
#include "client/platform/linux/glib_ptr.h"
#include "client/platform/text.h"

namespace lanterna {

namespace {

// Converts to 16-bit units and truncates to N - 1 so the terminator always fits; for example, with
// N of 256 a 300-unit name keeps 255 units and a zero at index 255.
template <size_t N>
void CopyUnits(char16_t (&target)[N], const std::string& utf8) {
  WideString wide = Utf8ToWide(utf8);
  size_t n = std::min(wide.size(), N - 1);
  std::copy_n(wide.data(), n, target);
  target[n] = 0;
}

}  // namespace

CMenuWnd::CMenuWnd(HWND owner) : owner_(owner) {
  menu_ = gtk_menu_new();
  // Sinks the floating reference, so the menu is held here until the destructor's unref.
  g_object_ref_sink(menu_);
}

CMenuWnd::~CMenuWnd() {
  // Pops the menu down before it is destroyed.
  Close();
  gtk_widget_destroy(menu_);
  g_object_unref(menu_);
}

bool CMenuWnd::LoadSkin(std::string_view skin) {
  error_.clear();
  std::string text;
  size_t first = skin.find_first_not_of(" \t\r\n");
  // Text whose first non-blank character is '<' is parsed as XML; anything else is looked up as a
  // resource name.
  if (first != std::string_view::npos && skin[first] == '<') {
    text = std::string(skin);
  } else {
    auto data = CPaintManagerUI::LoadResource(std::string(skin));
    if (!data) {
      error_ = std::string(skin) + ": " + CPaintManagerUI::GetLastResourceError();
      return false;
    }
    text = std::move(*data);
  }
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) {
    // Only the first 64 characters of skin go into the error, since skin may be a whole XML
    // document.
    error_ = std::string(skin.substr(0, 64)) + ": XML error at offset " +
             std::to_string(parsed.offset) + ": " + parsed.description();
    return false;
  }
  pugi::xml_node menu = doc.document_element();
  // A Window root is unwrapped to its first Menu child.
  if (std::strcmp(menu.name(), "Window") == 0)
    menu = menu.child("Menu");
  if (!menu || std::strcmp(menu.name(), "Menu") != 0) {
    error_ = "the menu skin has no <Menu> element";
    return false;
  }
  // Other element names are ignored, and missing attributes read as empty strings. Entries are
  // appended to any already present, and each one triggers a rebuild.
  for (pugi::xml_node node : menu.children()) {
    if (std::strcmp(node.name(), "MenuElement") == 0) {
      AddItem(node.attribute("name").value(), node.attribute("text").value(),
              node.attribute("userdata").value());
    } else if (std::strcmp(node.name(), "Separator") == 0) {
      AddSeparator();
    }
  }
  return true;
}

void CMenuWnd::AddItem(std::string_view name, std::string_view text, std::string_view userData) {
  items_.push_back({std::string(name), std::string(text), std::string(userData), false});
  Rebuild();
}

void CMenuWnd::AddSeparator() {
  items_.push_back({{}, {}, {}, true});
  Rebuild();
}

void CMenuWnd::RemoveAll() {
  items_.clear();
  Rebuild();
}

std::string CMenuWnd::GetItemName(int index) const {
  if (index < 0 || index >= GetCount())
    return {};
  return items_[static_cast<size_t>(index)].name;
}

void CMenuWnd::Rebuild() {
  // All GTK entries are destroyed and recreated from items_, so their positions always follow the
  // vector's order.
  const GListPtr children(gtk_container_get_children(GTK_CONTAINER(menu_)));
  for (GList* c = children.get(); c != nullptr; c = c->next)
    gtk_widget_destroy(GTK_WIDGET(c->data));
  for (size_t i = 0; i < items_.size(); ++i) {
    GtkWidget* item = items_[i].separator ? gtk_separator_menu_item_new()
                                          : gtk_menu_item_new_with_label(items_[i].text.c_str());
    // Stores i + 1 so that 0, which g_object_get_data returns when nothing is set, never names an
    // item.
    g_object_set_data(G_OBJECT(item), "lanterna-index", reinterpret_cast<gpointer>(i + 1));
    // Separators get no activate handler.
    if (!items_[i].separator)
      g_signal_connect(item, "activate", G_CALLBACK(OnActivate), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    gtk_widget_show(item);
  }
}

void CMenuWnd::OnActivate(GtkWidget* widget, void* data) {
  auto* self = static_cast<CMenuWnd*>(data);
  auto index = reinterpret_cast<size_t>(g_object_get_data(G_OBJECT(widget), "lanterna-index"));
  // Rejects items without stored data and positions beyond the current items.
  if (index == 0 || index > self->items_.size())
    return;
  self->Choose(self->items_[index - 1]);
}

void CMenuWnd::Choose(const Item& item) {
  // The receiver of WM_MENUCLICK owns cmd; it is deleted here only when posting fails.
  auto* cmd = new MenuCmd();
  CopyUnits(cmd->szName, item.name);
  CopyUnits(cmd->szUserData, item.userData);
  CopyUnits(cmd->szText, item.text);
  if (!PostMessage(owner_, WM_MENUCLICK, reinterpret_cast<WPARAM>(cmd), 0))
    delete cmd;
  Close();
}

bool CMenuWnd::Show(UiPoint pt) {
  CWindowWnd* owner = FromHandle(owner_);
  // Fails without a live owner window or without items, so an empty menu is never shown.
  if (owner == nullptr || owner->GetGtkWindow() == nullptr || items_.empty())
    return false;
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(owner->GetGtkWindow()));
  if (gdkWindow == nullptr)
    return false;
  // A 1x1 rectangle at the point anchors the menu's top-left corner there.
  GdkRectangle rect{pt.x, pt.y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(menu_), gdkWindow, &rect, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, nullptr);
  return true;
}

void CMenuWnd::Close() {
  if (IsShown())
    gtk_menu_popdown(GTK_MENU(menu_));
}

bool CMenuWnd::IsShown() const {
  return gtk_widget_get_visible(menu_);
}

bool CMenuWnd::ClickItem(std::string_view name) {
  for (const Item& item : items_) {
    // Names match without regard to ASCII case, and the first matching non-separator item wins.
    if (!item.separator && EqualsIgnoreAsciiCase(item.name, name)) {
      Item copy = item;
      Choose(copy);
      return true;
    }
  }
  return false;
}

}  // namespace lanterna
