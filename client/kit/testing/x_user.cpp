// The X server side of the tests' user: XTest input, windows found through their
// properties, pictures of the root window.
#include "client/kit/testing/x_user.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <set>
#include <thread>

#include "client/platform/linux/glib_ptr.h"

namespace lanterna::xuser {

namespace {

// Returns -1 when the server has never interned _NET_WM_PID, or when the property is missing or
// not a single 32-bit item.
pid_t PidOf(Display* display, Window w) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
  if (pidAtom == None)
    return -1;
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  pid_t pid = -1;
  if (XGetWindowProperty(display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                         &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands format-32 property data back as an array of longs, hence the unsigned long read.
    if (items == 1 && format == 32)
      pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
  }
  return pid;
}

// Prefers the UTF-8 _NET_WM_NAME; the length argument counts 32-bit units, so up to 4096 bytes are
// read. When that title is empty, it falls back to the plain WM_NAME.
std::string TitleOf(Display* display, Window w) {
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  if (XGetWindowProperty(display, w, name, 0, 1024, False, utf8, &type, &format, &items, &after,
                         &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<char*>(data), items);
    XFree(data);
  }
  if (title.empty()) {
    char* plain = nullptr;
    if (XFetchName(display, w, &plain) && plain != nullptr) {
      title = plain;
      XFree(plain);
    }
  }
  return title;
}

// Gives 0 when the name is not a keysym, or when no key of the current keyboard map produces it.
KeyCode CodeOf(Display* display, std::string_view name) {
  const KeySym sym = XStringToKeysym(std::string(name).c_str());
  return sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
}

// The menu's items, in order.
std::vector<GtkWidget*> MenuItems(GtkMenu* menu) {
  // Separators are left out, so positions match those of ShownMenuTexts. The list is freed but not
  // its widgets.
  std::vector<GtkWidget*> items;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* c = children; c != nullptr; c = c->next) {
    if (GTK_IS_MENU_ITEM(c->data) && !GTK_IS_SEPARATOR_MENU_ITEM(c->data))
      items.push_back(GTK_WIDGET(c->data));
  }
  g_list_free(children);
  return items;
}

// An item without a label reads as an empty string.
std::string MenuItemText(GtkWidget* item) {
  const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  return label != nullptr ? label : "";
}

}  // namespace

// The condition is tested before the deadline, so a condition already true returns at once, and
// one last test follows the final sleep. Each round drains every pending event of the default main
// context before sleeping 50 ms.
bool WaitFor(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// A condition that never holds makes WaitFor serve events for the full span.
void Pump(int ms) {
  WaitFor([] { return false; }, ms);
}

struct Desktop::Connection {
  Display* display = nullptr;
  bool xtest = false;
};

// The display comes from the DISPLAY environment variable. XTest is queried only when it opened.
// The other methods use the display unchecked, so callers test Usable first.
Desktop::Desktop() : x_(std::make_unique<Connection>()) {
  x_->display = XOpenDisplay(nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  x_->xtest =
      x_->display != nullptr && XTestQueryExtension(x_->display, &event, &error, &major, &minor);
}

Desktop::~Desktop() {
  if (x_->display != nullptr)
    XCloseDisplay(x_->display);
}

bool Desktop::Usable() const {
  return x_->display != nullptr && x_->xtest;
}

// Only direct children of the root are examined; XQueryTree lists them bottom to top. Windows
// whose attributes cannot be read, or whose _NET_WM_PID differs, are skipped.
std::vector<XWin> Desktop::WindowsOf(pid_t pid, bool all) {
  Display* display = x_->display;
  std::vector<XWin> found;
  Window root = DefaultRootWindow(display);
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count))
    return found;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) ||
        PidOf(display, children[i]) != pid)
      continue;
    XWin w;
    w.id = children[i];
    w.title = TitleOf(display, children[i]);
    // IsViewable needs the window and all its ancestors mapped.
    w.shown = attributes.map_state == IsViewable;
    if (!w.shown && !all)
      continue;
    Window child = 0;
    // Translating the origin (0,0) gives the window's position in root coordinates.
    XTranslateCoordinates(display, children[i], root, 0, 0, &w.x, &w.y, &child);
    w.width = attributes.width;
    w.height = attributes.height;
    found.push_back(w);
  }
  XFree(children);
  return found;
}

// Exact title match among shown windows only; the lowest in stacking order wins.
std::optional<XWin> Desktop::Find(pid_t pid, std::string_view title) {
  for (const XWin& w : WindowsOf(pid)) {
    if (w.title == title)
      return w;
  }
  return std::nullopt;
}

// The lambda keeps the last lookup, so the window found is returned, or nullopt when the time ran
// out.
std::optional<XWin> Desktop::WaitForWindow(pid_t pid, std::string_view title, int ms) {
  std::optional<XWin> w;
  WaitFor([&] { return (w = Find(pid, title)).has_value(); }, ms);
  return w;
}

// An unmapped window counts as gone, since Find sees only shown windows.
bool Desktop::WaitUntilGone(pid_t pid, std::string_view title, int ms) {
  return WaitFor([&] { return !Find(pid, title).has_value(); }, ms);
}

// Two windows "A" and "B" give "\"A\" \"B\" ", with a trailing space.
std::string Desktop::Titles(pid_t pid) {
  std::string text;
  for (const XWin& w : WindowsOf(pid))
    text += "\"" + w.title + "\" ";
  return text.empty() ? "no window" : text;
}

// One line per window, as "title" WxH+X+Y and shown or not shown. It is empty when there is none,
// unlike Titles.
std::string Desktop::AllWindows(pid_t pid) {
  std::string text;
  for (const XWin& w : WindowsOf(pid, true)) {
    text += "\"" + w.title + "\" " + std::to_string(w.width) + "x" + std::to_string(w.height) +
            "+" + std::to_string(w.x) + "+" + std::to_string(w.y) +
            (w.shown ? " shown\n" : " not shown\n");
  }
  return text;
}

// Button 1 is the left button. Settling after the move, the press and the release delivers each as
// a separate step.
void Desktop::ClickAt(int x, int y) {
  MoveTo(x, y);
  XTestFakeButtonEvent(x_->display, 1, True, CurrentTime);
  Settle();
  XTestFakeButtonEvent(x_->display, 1, False, CurrentTime);
  Settle();
}

void Desktop::MoveTo(int x, int y) {
  // Screen -1 moves the pointer on the current screen.
  XTestFakeMotionEvent(x_->display, -1, x, y, CurrentTime);
  Settle();
}

bool Desktop::ClickWidget(GtkWidget* widget) {
  int x = 0;
  int y = 0;
  if (!ScreenCentre(widget, &x, &y))
    return false;
  ClickAt(x, y);
  return true;
}

// Modifiers go down in the given order and come up in reverse. Only the final Settle waits, so the
// whole chord is sent together.
void Desktop::Key(std::string_view key, std::initializer_list<std::string_view> modifiers) {
  Display* display = x_->display;
  for (std::string_view m : modifiers)
    XTestFakeKeyEvent(display, CodeOf(display, m), True, CurrentTime);
  const KeyCode code = CodeOf(display, key);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m)
    XTestFakeKeyEvent(display, CodeOf(display, *m), False, CurrentTime);
  Settle();
}

// The get callback runs in this process when the other client asks for the text, which happens
// only while this process serves events; WaitFor and Pump do that. offer_ is the callback's data,
// so it must stay put while the clipboard is held.
bool Desktop::Paste(const std::string& text, int ms) {
  offer_.text = text;
  offer_.served = false;
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  int count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  const bool offered = gtk_clipboard_set_with_data(
      clipboard, targets, static_cast<guint>(count),
      [](GtkClipboard*, GtkSelectionData* data, guint, gpointer p) {
        auto* offer = static_cast<Offer*>(p);
        gtk_selection_data_set_text(data, offer->text.c_str(), -1);
        offer->served = true;
      },
      [](GtkClipboard*, gpointer) {}, &offer_);
  gtk_target_table_free(targets, count);
  gtk_target_list_unref(list);
  if (!offered)
    return false;
  // Lets the ownership reach the X server before Ctrl+V is sent.
  Pump(100);
  Key("v", {"Control_L"});
  const bool read = WaitFor([&] { return offer_.served; }, ms);
  Pump(300);  // the field takes the text before the next key
  // Gives up the clipboard, so offer_ is no longer referred to.
  gtk_clipboard_clear(clipboard);
  return read;
}

// XSync returns once the server has handled every request sent; the pause gives the receiving
// client time to react.
void Desktop::Settle() {
  XSync(x_->display, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
}

// Fails when the toplevel has no GdkWindow yet, when the widget is not drawable, or when
// translation fails. Halves truncate: a 101x40 widget at (10,5) in its toplevel gives (60,25), and
// the window origin is then added.
bool ScreenCentre(GtkWidget* widget, int* x, int* y) {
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

// All zeros when the toplevel has no GdkWindow. The size is that of the GdkWindow, not the
// allocation.
GdkRectangle ScreenRect(GtkWidget* widget) {
  GdkRectangle rect{0, 0, 0, 0};
  if (GdkWindow* window = gtk_widget_get_window(gtk_widget_get_toplevel(widget))) {
    gdk_window_get_origin(window, &rect.x, &rect.y);
    rect.width = gdk_window_get_width(window);
    rect.height = gdk_window_get_height(window);
  }
  return rect;
}

// A popup menu sits in a toplevel window of its own, with the GtkMenu as its child. The first
// mapped one in the toplevel list is taken.
GtkMenu* ShownMenu() {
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

std::vector<std::string> ShownMenuTexts() {
  std::vector<std::string> texts;
  if (GtkMenu* menu = ShownMenu()) {
    for (GtkWidget* item : MenuItems(menu))
      texts.push_back(MenuItemText(item));
  }
  return texts;
}

GtkWidget* ShownMenuItem(const std::string& text) {
  GtkMenu* menu = ShownMenu();
  if (menu == nullptr)
    return nullptr;
  for (GtkWidget* item : MenuItems(menu)) {
    if (MenuItemText(item) == text)
      return item;
  }
  return nullptr;
}

// x and y start huge, so the first window sets them. Windows at 10,10 sized 100x50 and at 50,40
// sized 200x100 give 10,10 with right 250 and bottom 140, so the box is 240x130.
GdkRectangle Around(const std::vector<XWin>& windows) {
  GdkRectangle box{0, 0, 0, 0};
  if (windows.empty())
    return box;
  int right = 0, bottom = 0;
  box.x = box.y = 1 << 30;
  for (const XWin& w : windows) {
    box.x = std::min(box.x, w.x);
    box.y = std::min(box.y, w.y);
    right = std::max(right, w.x + w.width);
    bottom = std::max(bottom, w.y + w.height);
  }
  box.width = right - box.x;
  box.height = bottom - box.y;
  return box;
}

// The area is clipped to the root window; null when it does not overlap the screen, including the
// empty box of no windows.
GdkPixbuf* ScreenShot(GdkRectangle area) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkRectangle screen{0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
  GdkRectangle cut;
  if (!gdk_rectangle_intersect(&area, &screen, &cut))
    return nullptr;
  return gdk_pixbuf_get_from_window(root, cut.x, cut.y, cut.width, cut.height);
}

// The parent directory is created first; create_directories throws when it cannot.
bool SaveScreenPicture(GdkRectangle area, const std::filesystem::path& file) {
  const GObjectPtr<GdkPixbuf> picture(ScreenShot(area));
  if (!picture)
    return false;
  std::filesystem::create_directories(file.parent_path());
  return gdk_pixbuf_save(picture.get(), file.c_str(), "png", nullptr, nullptr);
}

// Renders the toplevel into an ARGB32 image surface the size of its allocation. The pixbuf is a
// copy, so the surface can be destroyed right after.
GdkPixbuf* DrawWindow(GtkWidget* widget) {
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

// Only the first three channels count, so alpha is ignored. Different or empty sizes give 0. Rows
// are addressed by rowstride, since rows may be padded. On a 100x100 pair with 2500 differing
// pixels the result is 0.75.
double AlikeShare(GdkPixbuf* a, GdkPixbuf* b) {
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

// The part is clipped to the picture; 0 when it lies outside. Colours are kept as 24-bit RGB with
// alpha ignored, so a plain 10x10 area gives 1.
size_t ColoursIn(GdkPixbuf* picture, GdkRectangle part) {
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

}  // namespace lanterna::xuser
