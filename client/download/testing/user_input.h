// For tests that act on the client's windows as a user does: the pointer moves
// onto a control and clicks it through the X server (XTest), so grabs, popup
// menus and the pointer position the client reads are all real; the popup menu
// on the display is found by its items' texts, clicked the same way, and the
// screen around it is saved as a picture.
#pragma once

#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace lanterna::dltest {

// The centre of a shown widget in screen coordinates; false when it is not on screen.
inline bool ScreenCentre(GtkWidget* widget, int* x, int* y) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  GdkWindow* window = gtk_widget_get_window(top);
  if (window == nullptr || !gtk_widget_is_drawable(widget))
    return false;
  int wx = 0;
  int wy = 0;
  if (!gtk_widget_translate_coordinates(widget, top, gtk_widget_get_allocated_width(widget) / 2,
                                        gtk_widget_get_allocated_height(widget) / 2, &wx, &wy))
    return false;
  int ox = 0;
  int oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  *x = ox + wx;
  *y = oy + wy;
  return true;
}

// Moves the pointer to a screen point, as the mouse would (user_input.cpp).
void MovePointer(int x, int y);
// The left button goes down and up where the pointer is.
void ClickPointer();

// A left click at the centre of a widget: the pointer moves there, then the
// button goes down and up. False when the widget is not on screen.
inline bool ClickWidget(GtkWidget* widget) {
  int x = 0;
  int y = 0;
  if (!ScreenCentre(widget, &x, &y))
    return false;
  MovePointer(x, y);
  ClickPointer();
  return true;
}

// The popup menu shown on the display, or null.
inline GtkMenu* ShownMenu() {
  GList* tops = gtk_window_list_toplevels();
  GtkMenu* found = nullptr;
  for (GList* t = tops; t != nullptr && found == nullptr; t = t->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(t->data));
    if (child != nullptr && GTK_IS_MENU(child) && gtk_widget_get_mapped(child))
      found = GTK_MENU(child);
  }
  g_list_free(tops);
  return found;
}

// The menu's items, in order.
inline std::vector<GtkWidget*> MenuItems(GtkMenu* menu) {
  std::vector<GtkWidget*> items;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* c = children; c != nullptr; c = c->next) {
    if (GTK_IS_MENU_ITEM(c->data) && !GTK_IS_SEPARATOR_MENU_ITEM(c->data))
      items.push_back(GTK_WIDGET(c->data));
  }
  g_list_free(children);
  return items;
}

inline std::string MenuItemText(GtkWidget* item) {
  const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  return label != nullptr ? label : "";
}

// The texts of the shown menu's items; empty when no menu is shown.
inline std::vector<std::string> ShownMenuTexts() {
  std::vector<std::string> texts;
  if (GtkMenu* menu = ShownMenu()) {
    for (GtkWidget* item : MenuItems(menu))
      texts.push_back(MenuItemText(item));
  }
  return texts;
}

// The shown menu's item with this text, or null.
inline GtkWidget* ShownMenuItem(const std::string& text) {
  GtkMenu* menu = ShownMenu();
  if (menu == nullptr)
    return nullptr;
  for (GtkWidget* item : MenuItems(menu)) {
    if (MenuItemText(item) == text)
      return item;
  }
  return nullptr;
}

// The screen rectangle of a widget's toplevel window.
inline GdkRectangle ScreenRect(GtkWidget* widget) {
  GdkRectangle rect{0, 0, 0, 0};
  if (GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget))) {
    gdk_window_get_origin(window, &rect.x, &rect.y);
    rect.width = gdk_window_get_width(window);
    rect.height = gdk_window_get_height(window);
  }
  return rect;
}

// What the display shows in `area` (screen coordinates, cut to the screen);
// null when nothing could be read. The caller unrefs it.
inline GdkPixbuf* ScreenShot(GdkRectangle area) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkRectangle screen{0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
  GdkRectangle cut;
  if (!gdk_rectangle_intersect(&area, &screen, &cut))
    return nullptr;
  return gdk_pixbuf_get_from_window(root, cut.x, cut.y, cut.width, cut.height);
}

// A widget's toplevel window (a popup menu, say) drawn as it draws itself on
// the display, in its current state; null when it is not shown. The caller
// unrefs it.
inline GdkPixbuf* DrawWindow(GtkWidget* widget) {
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  const int width = gtk_widget_get_allocated_width(top);
  const int height = gtk_widget_get_allocated_height(top);
  if (!gtk_widget_get_mapped(top) || width <= 0 || height <= 0)
    return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(top, cr);
  cairo_destroy(cr);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, width, height);
  cairo_surface_destroy(surface);
  return pixbuf;
}

// The share of pixels (0 to 1) that two pictures of the same size have alike.
inline double AlikeShare(GdkPixbuf* a, GdkPixbuf* b) {
  const int width = gdk_pixbuf_get_width(a);
  const int height = gdk_pixbuf_get_height(a);
  if (width != gdk_pixbuf_get_width(b) || height != gdk_pixbuf_get_height(b) || width == 0 ||
      height == 0)
    return 0;
  long alike = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* pa = gdk_pixbuf_get_pixels(a) + y * gdk_pixbuf_get_rowstride(a) +
                         x * gdk_pixbuf_get_n_channels(a);
      const guchar* pb = gdk_pixbuf_get_pixels(b) + y * gdk_pixbuf_get_rowstride(b) +
                         x * gdk_pixbuf_get_n_channels(b);
      alike += pa[0] == pb[0] && pa[1] == pb[1] && pa[2] == pb[2];
    }
  }
  return static_cast<double>(alike) / (static_cast<double>(width) * height);
}

// How many different colours a part of a picture holds (one: a plain area).
inline size_t ColoursIn(GdkPixbuf* picture, GdkRectangle part) {
  GdkRectangle whole{0, 0, gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture)};
  GdkRectangle cut;
  if (!gdk_rectangle_intersect(&part, &whole, &cut))
    return 0;
  std::set<guint32> colours;
  const guchar* pixels = gdk_pixbuf_get_pixels(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  const int channels = gdk_pixbuf_get_n_channels(picture);
  for (int y = cut.y; y < cut.y + cut.height; ++y) {
    for (int x = cut.x; x < cut.x + cut.width; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      colours.insert((guint32{p[0]} << 16) | (guint32{p[1]} << 8) | p[2]);
    }
  }
  return colours.size();
}

}  // namespace lanterna::dltest
