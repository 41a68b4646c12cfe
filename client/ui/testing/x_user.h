// For end-to-end tests that drive the client in a process of its own on the X
// display: finds its windows by title and process, puts pointer and key input
// into them through XTest as a user's devices would, takes pictures of them from
// the root window, and lays a skin out in the test process to learn where a
// control of the other process's window lies.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/kit/builder.h"
#include "client/kit/containers.h"
#include "client/kit/control.h"
#include "client/kit/paint_manager.h"
#include "client/kit/window.h"
#include "client/platform/linux/glib_ptr.h"

namespace lanterna::xuser {

// Polls `done` every 50 ms until it holds or `ms` pass; false when the bound ended
// it. This process's own events are served meanwhile (e.g. another client
// asking for the clipboard this process holds).
inline bool WaitFor(const std::function<bool()>& done, int ms) {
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

// Serves this process's events for `ms`.
inline void Pump(int ms) {
  WaitFor([] { return false; }, ms);
}

// A top-level window of another client, in root coordinates.
struct XWin {
  Window id = 0;
  std::string title;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool shown = false;
};

// A connection of its own to the display the tests run on.
class Desktop {
 public:
  Desktop() : display_(XOpenDisplay(nullptr)) {
    int event = 0, error = 0, major = 0, minor = 0;
    xtest_ = display_ != nullptr && XTestQueryExtension(display_, &event, &error, &major, &minor);
  }
  ~Desktop() {
    if (display_ != nullptr)
      XCloseDisplay(display_);
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Whether the display is open and offers XTest.
  bool Usable() const { return display_ != nullptr && xtest_; }

  // The top-level windows of process `pid`, in stacking order (the topmost last);
  // only the shown ones unless `all`.
  std::vector<XWin> WindowsOf(pid_t pid, bool all = false) {
    std::vector<XWin> found;
    Window root = DefaultRootWindow(display_);
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count))
      return found;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display_, children[i], &attributes) || PidOf(children[i]) != pid)
        continue;
      XWin w;
      w.id = children[i];
      w.title = TitleOf(children[i]);
      w.shown = attributes.map_state == IsViewable;
      if (!w.shown && !all)
        continue;
      Window child = 0;
      XTranslateCoordinates(display_, children[i], root, 0, 0, &w.x, &w.y, &child);
      w.width = attributes.width;
      w.height = attributes.height;
      found.push_back(w);
    }
    XFree(children);
    return found;
  }

  std::optional<XWin> Find(pid_t pid, std::string_view title) {
    for (const XWin& w : WindowsOf(pid)) {
      if (w.title == title)
        return w;
    }
    return std::nullopt;
  }

  // Waits (bounded) until the process shows a window with this title.
  std::optional<XWin> WaitForWindow(pid_t pid, std::string_view title, int ms) {
    std::optional<XWin> w;
    WaitFor([&] { return (w = Find(pid, title)).has_value(); }, ms);
    return w;
  }
  bool WaitUntilGone(pid_t pid, std::string_view title, int ms) {
    return WaitFor([&] { return !Find(pid, title).has_value(); }, ms);
  }

  // The titles of the process's windows, for failure messages.
  std::string Titles(pid_t pid) {
    std::string text;
    for (const XWin& w : WindowsOf(pid))
      text += "\"" + w.title + "\" ";
    return text.empty() ? "no window" : text;
  }

  // Every top-level window of the process, shown or not (failure messages).
  std::string AllWindows(pid_t pid) {
    std::string text;
    for (const XWin& w : WindowsOf(pid, true)) {
      text += "\"" + w.title + "\" " + std::to_string(w.width) + "x" + std::to_string(w.height) +
              "+" + std::to_string(w.x) + "+" + std::to_string(w.y) +
              (w.shown ? " shown\n" : " not shown\n");
    }
    return text;
  }

  // Pointer to a root point, then a left click there (press and release, with the
  // short pauses a hand makes so that the widget under it sees the pointer enter).
  void ClickAt(int x, int y) {
    MoveTo(x, y);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    Settle();
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    Settle();
  }
  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    Settle();
  }

  // A key with modifiers held (e.g. Key(XK_l, {XK_Control_L})).
  void Key(KeySym key, std::initializer_list<KeySym> modifiers = {}) {
    for (KeySym m : modifiers)
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, m), True, CurrentTime);
    const KeyCode code = XKeysymToKeycode(display_, key);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m)
      XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *m), False, CurrentTime);
    Settle();
  }

  // Pastes text with Ctrl+V into the focused field: this process offers the text
  // on the clipboard and serves it (bounded) until the other client has read it.
  // False when it was not read within `ms`.
  bool Paste(const std::string& text, int ms) {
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
    Pump(100);
    Key(XK_v, {XK_Control_L});
    const bool read = WaitFor([&] { return offer_.served; }, ms);
    Pump(300);  // the field takes the text before the next key
    gtk_clipboard_clear(clipboard);
    return read;
  }

 private:
  void Settle() {
    XSync(display_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }

  pid_t PidOf(Window w) {
    const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", True);
    if (pidAtom == None)
      return -1;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = -1;
    if (XGetWindowProperty(display_, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr) {
      if (items == 1 && format == 32)
        pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
      XFree(data);
    }
    return pid;
  }

  std::string TitleOf(Window w) {
    const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display_, w, name, 0, 1024, False, utf8, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr) {
      title.assign(reinterpret_cast<char*>(data), items);
      XFree(data);
    }
    if (title.empty()) {
      char* plain = nullptr;
      if (XFetchName(display_, w, &plain) && plain != nullptr) {
        title = plain;
        XFree(plain);
      }
    }
    return title;
  }

  struct Offer {
    std::string text;
    bool served = false;
  };

  Display* display_ = nullptr;
  bool xtest_ = false;
  Offer offer_;
};

// A picture of a root rectangle (what the user sees there) as a PNG; false when
// it cannot be taken or written.
inline bool SaveScreenPicture(const XWin& area, const std::filesystem::path& file) {
  GdkWindow* root = gdk_get_default_root_window();
  const GObjectPtr<GdkPixbuf> picture(
      gdk_pixbuf_get_from_window(root, area.x, area.y, area.width, area.height));
  if (!picture)
    return false;
  std::filesystem::create_directories(file.parent_path());
  return gdk_pixbuf_save(picture.get(), file.c_str(), "png", nullptr, nullptr);
}

// The bounding box of several windows (e.g. a dialog over the main window).
inline XWin Around(const std::vector<XWin>& windows) {
  XWin box;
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

// A skin laid out in this process at a window's size, never shown: the same
// skin files, fonts and kit as the client's, so a control lies where it lies in
// the client's window of that size.
class SkinLayout : public CWindowWnd {
 public:
  // `hidden`: controls the client hides at run time (e.g. by a page) before it
  // is looked at.
  SkinLayout(std::string skin, std::vector<std::string> hidden = {})
      : skin_(std::move(skin)), hidden_(std::move(hidden)) {}
  ~SkinLayout() override {
    if (IsWindow())
      DestroyWindow();
  }

  // Control name -> rectangle in window coordinates, laid out at width x height.
  // Empty when the skin cannot be built.
  std::map<std::string, UiRect> LayOut(int width, int height) {
    std::map<std::string, UiRect> rects;
    if (Create(0, "layout", WS_POPUP) == 0 || root_ == nullptr)
      return rects;
    GtkWindow* window = GetGtkWindow();
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
    if (content == nullptr)
      return rects;
    const GObjectPtr<GtkWidget> held(GTK_WIDGET(g_object_ref(content)));
    gtk_container_remove(GTK_CONTAINER(window), content);
    GtkWidget* offscreen = gtk_offscreen_window_new();
    gtk_widget_set_size_request(offscreen, width, height);
    gtk_container_add(GTK_CONTAINER(offscreen), content);
    gtk_widget_show(offscreen);
    for (int i = 0; i < 500 && gtk_events_pending(); ++i)
      gtk_main_iteration_do(FALSE);
    Collect(root_, rects);
    gtk_container_remove(GTK_CONTAINER(offscreen), content);
    gtk_widget_destroy(offscreen);
    gtk_container_add(GTK_CONTAINER(window), content);
    return rects;
  }

 protected:
  std::string_view GetWindowClassName() const override { return "SkinLayout"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_CREATE) {
      pm_.Init(this);
      CDialogBuilder builder;
      root_ = builder.Create(skin_, nullptr, &pm_);
      if (!pm_.AttachDialog(root_))
        return -1;
      for (const std::string& name : hidden_) {
        if (CControlUI* control = pm_.FindControl(name))
          control->SetVisible(false);
      }
      return 0;
    }
    LRESULT result = 0;
    if (pm_.MessageHandler(msg, wParam, lParam, result))
      return result;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  }

 private:
  void Collect(CControlUI* control, std::map<std::string, UiRect>& rects) {
    if (control == nullptr)
      return;
    if (!control->GetName().empty())
      rects.emplace(control->GetName(), control->GetPos());
    if (auto* container = dynamic_cast<CContainerUI*>(control)) {
      for (int i = 0; i < container->GetCount(); ++i)
        Collect(container->GetItemAt(i), rects);
    }
  }

  std::string skin_;
  std::vector<std::string> hidden_;
  CPaintManagerUI pm_;
  CControlUI* root_ = nullptr;
};

}  // namespace lanterna::xuser
