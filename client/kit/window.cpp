/*
 * Implements the kit's windows on GTK. Each CWindowWnd owns a toplevel GtkWindow and is registered
 * in a process-wide map under an integer handle, and all handle-based calls resolve through that
 * map. GTK signals are translated by the Signals callbacks into Win32-style messages that pass
 * through Dispatch into the virtual HandleMessage. Posted messages and posted functions share one
 * FIFO, drained on the default main context one item per idle dispatch; SendMessage from another
 * thread blocks until the UI thread has run it. The UI thread is the first thread to call Create
 * or InitUiKit. Destruction runs in a fixed order: owned windows, WM_DESTROY, unregistering,
 * timers, modal loop, GTK window, and finally OnFinalMessage.
 */
#include "client/kit/window.h"

#include <gtk/gtk.h>

#include <atomic>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "client/kit/cairo_ptr.h"
#include "client/kit/control.h"
#include "client/kit/keys.h"
#include "client/kit/paint_manager.h"
#include "client/kit/style.h"
#include "client/kit/timer_queue.h"
#include "client/platform/linux/glib_ptr.h"
#include "client/platform/text.h"

namespace lanterna {

namespace {

// Each Create takes the next value of `next`, which only increases, so a destroyed window's handle
// is not handed out again and lookups on it return null.
struct Registry {
  std::mutex mutex;
  std::map<HWND, CWindowWnd*> windows;
  HWND next = 0x10000;
};

Registry& Windows() {
  // Never deleted, so the registry stays usable even while other statics are being destroyed.
  static auto* registry = new Registry();
  return *registry;
}

// Carries either a message for hwnd or, when fn is non-empty, a function to run instead.
struct Posted {
  HWND hwnd = 0;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::function<void()> fn;
};

struct PostQueue {
  std::mutex mutex;
  std::deque<Posted> items;
  // True while an idle source is attached, which keeps the number of attached sources to at most
  // one.
  bool scheduled = false;
};

PostQueue& Queue() {
  static auto* queue = new PostQueue();
  return *queue;
}

// A default-constructed id means no UI thread is known yet.
std::atomic<std::thread::id> g_uiThread{};

void EnsureUiThread() {
  std::thread::id none{};
  // Only the first caller stores its id; later calls from any thread leave it unchanged.
  g_uiThread.compare_exchange_strong(none, std::this_thread::get_id());
}

// Delivers one posted item per dispatch, so that a handler that runs a nested
// loop lets the later items through in order (the source may recurse).
gboolean DispatchOne(gpointer /*data*/) {
  Posted item;
  {
    PostQueue& q = Queue();
    std::lock_guard lock(q.mutex);
    if (q.items.empty()) {
      // Clearing the flag under the same lock that Enqueue checks guarantees that an item pushed
      // after this point schedules a fresh source.
      q.scheduled = false;
      return G_SOURCE_REMOVE;
    }
    // The item is moved out before it runs, so handlers execute without the lock and may enqueue
    // more items.
    item = std::move(q.items.front());
    q.items.pop_front();
  }
  if (item.fn) {
    item.fn();
  } else if (CWindowWnd* window = FromHandle(item.hwnd)) {
    window->Dispatch(item.msg, item.wParam, item.lParam);
  }
  return G_SOURCE_CONTINUE;
}

void Enqueue(Posted item) {
  PostQueue& q = Queue();
  std::lock_guard lock(q.mutex);
  q.items.push_back(std::move(item));
  if (q.scheduled)
    return;
  q.scheduled = true;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  // Recursion lets a nested main loop, such as the one in ShowModal started from a posted handler,
  // keep draining this same source.
  g_source_set_can_recurse(source, TRUE);
  g_source_set_callback(source, DispatchOne, nullptr, nullptr);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void InstallKitCss() {
  static bool installed = false;
  // installed is set only once a screen exists, so a call made before GTK is initialized can be
  // followed by one that installs the CSS.
  if (installed || gdk_screen_get_default() == nullptr)
    return;
  installed = true;
  const GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
  const char* css =
      ".lanterna-flat { background: none; border: none; box-shadow: none; padding: 0; min-height: "
      "0; "
      "min-width: 0; outline-width: 0; border-radius: 0; }";
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                            GTK_STYLE_PROVIDER(provider.get()),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

// Held through a shared_ptr, so ShowModal's copy stays valid after TearDown resets modal_.
struct CWindowWnd::ModalState {
  bool done = false;
  int result = 0;
  HWND disabledOwner = 0;
  GMainLoop* loop = nullptr;
};

struct CWindowWnd::Signals {
  static gboolean Delete(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<CWindowWnd*>(data)->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    // Returning TRUE stops GTK's default destruction. Closing instead runs SC_CLOSE, then
    // WM_CLOSE, then DestroyWindow, so a subclass handling either message decides the outcome.
    return TRUE;
  }

  static gboolean Key(GtkWidget*, GdkEventKey* e, gpointer data) {
    auto* self = static_cast<CWindowWnd*>(data);
    // A disabled window swallows key events.
    if (!self->enabled_)
      return TRUE;
    bool released = e->type == GDK_KEY_RELEASE;
    // Saved before dispatching because the handler may delete self.
    HWND hwnd = self->hwnd_;
    self->Dispatch(released ? WM_KEYUP : WM_KEYDOWN, kitkeys::VirtualKeyFromGdk(e->keyval),
                   kitkeys::KeyFlags(e->hardware_keycode, released));
    // The handler may have destroyed the window; the key then goes nowhere.
    return FromHandle(hwnd) == nullptr ? TRUE : FALSE;
  }

  static gboolean Focus(GtkWidget*, GdkEventFocus* e, gpointer data) {
    auto* self = static_cast<CWindowWnd*>(data);
    if (e->in)
      gtk_window_set_urgency_hint(self->window_, FALSE);
    self->Dispatch(e->in ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
    return FALSE;
  }

  static gboolean State(GtkWidget*, GdkEventWindowState* e, gpointer data) {
    auto* self = static_cast<CWindowWnd*>(data);
    self->minimized_ = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    self->maximized_ = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    return FALSE;
  }

  static void Allocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    auto* self = static_cast<CWindowWnd*>(data);
    UiSize size{allocation->width, allocation->height};
    // size-allocate fires on every layout pass, and only real changes become WM_SIZE. Example:
    // 800x600 packs as 0x320 | 0x258 << 16 = 0x02580320, which LoWord and HiWord split back into
    // 800 and 600.
    if (size.cx == self->lastSize_.cx && size.cy == self->lastSize_.cy)
      return;
    self->lastSize_ = size;
    self->Dispatch(WM_SIZE, 0,
                   static_cast<LPARAM>((size.cx & 0xFFFF) | ((size.cy & 0xFFFF) << 16)));
  }

  static gboolean Button(GtkWidget* widget, GdkEventButton* e, gpointer data) {
    auto* self = static_cast<CWindowWnd*>(data);
    if (!self->enabled_)
      return TRUE;
    // Only the left button is handled; other buttons propagate to GTK.
    if (e->button != 1)
      return FALSE;
    int ox = 0;
    int oy = 0;
    gdk_window_get_origin(gtk_widget_get_window(widget), &ox, &oy);
    // Converts root coordinates into client coordinates by subtracting the GDK window's origin.
    UiPoint pt{static_cast<int>(e->x_root) - ox, static_cast<int>(e->y_root) - oy};
    if (!self->IsCaptionPoint(pt))
      return FALSE;
    if (e->type == GDK_2BUTTON_PRESS) {
      self->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE_CAPTION, 0);
    } else if (e->type == GDK_BUTTON_PRESS) {
      gtk_window_begin_move_drag(self->window_, static_cast<int>(e->button),
                                 static_cast<int>(e->x_root), static_cast<int>(e->y_root), e->time);
    }
    return TRUE;
  }
};

CWindowWnd::CWindowWnd() = default;

// Shapes only undecorated windows whose skin defines positive corner radii, using a 1-bit mask the
// size of the window.
void CWindowWnd::ApplyRoundCorner(UiSize size) {
  if (window_ == nullptr || paintManager_ == nullptr || gtk_window_get_decorated(window_))
    return;
  UiSize corner = paintManager_->GetRoundCorner();
  if (corner.cx <= 0 || corner.cy <= 0 || size.cx <= 0 || size.cy <= 0)
    return;
  // The window's shape: a rectangle with elliptic corners of the skin's radii.
  const CairoSurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A1, size.cx, size.cy));
  {
    const CairoPtr owned(cairo_create(mask.get()));
    cairo_t* cr = owned.get();
    double rx = corner.cx;
    double ry = corner.cy;
    cairo_new_path(cr);
    // Each pass draws a quarter ellipse around one corner centre, walking clockwise in cairo's
    // y-down space. Example for 200x100 with radii 10x6: the centres are (190,94), (10,94), (10,6)
    // and (190,6), covering bottom-right, bottom-left, top-left and top-right.
    for (int i = 0; i < 4; ++i) {
      double cx = (i == 0 || i == 3) ? size.cx - rx : rx;
      double cy = (i < 2) ? size.cy - ry : ry;
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_scale(cr, rx, ry);
      cairo_arc(cr, 0, 0, 1, i * G_PI / 2, (i + 1) * G_PI / 2);
      cairo_restore(cr);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  const CairoRegionPtr region(gdk_cairo_region_create_from_surface(mask.get()));
  gtk_widget_shape_combine_region(GTK_WIDGET(window_), region.get());
}

CWindowWnd::~CWindowWnd() {
  TearDown(false);
}

HWND CWindowWnd::Create(HWND parent, std::string_view name, std::uint32_t style,
                        std::uint32_t exStyle, int x, int y, int cx, int cy) {
  // A second Create on the same object fails with 0.
  if (window_ != nullptr)
    return 0;
  EnsureUiThread();
  InstallKitCss();
  style_ = style;
  exStyle_ = exStyle;
  owner_ = parent;
  destroying_ = false;
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_ref(window_);
  std::string title(name);
  gtk_window_set_title(window_, title.c_str());
  std::string role(GetWindowClassName());
  if (!role.empty())
    gtk_window_set_role(window_, role.c_str());
  // Both bits of the WS_CAPTION mask must be set for a system frame.
  gtk_window_set_decorated(window_, (style & WS_CAPTION) == WS_CAPTION);
  if (exStyle & WS_EX_TOOLWINDOW) {
    gtk_window_set_skip_taskbar_hint(window_, TRUE);
    gtk_window_set_skip_pager_hint(window_, TRUE);
  }
  if (exStyle & WS_EX_TOPMOST)
    gtk_window_set_keep_above(window_, TRUE);
  // WS_EX_NOACTIVATE is accepted and not applied: a drop-down popup takes the
  // focus when shown, so that losing it (a click elsewhere) reaches it as
  // WM_KILLFOCUS, which is how such popups close here.
  if (CWindowWnd* owner = FromHandle(parent))
    gtk_window_set_transient_for(window_, owner->window_);
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK |
                                                 GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK |
                                                 GDK_STRUCTURE_MASK);
  g_signal_connect(window_, "delete-event", G_CALLBACK(Signals::Delete), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(Signals::Key), this);
  g_signal_connect(window_, "key-release-event", G_CALLBACK(Signals::Key), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(Signals::Focus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(Signals::Focus), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(Signals::State), this);
  g_signal_connect(window_, "size-allocate", G_CALLBACK(Signals::Allocate), this);
  g_signal_connect(window_, "button-press-event", G_CALLBACK(Signals::Button), this);
  {
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    // The handle is registered before WM_CREATE, so code run by that message can already use
    // FromHandle and SendMessage on it.
    hwnd_ = r.next++;
    r.windows[hwnd_] = this;
  }
  HWND self = hwnd_;
  // A WM_CREATE handler returning -1 aborts creation.
  if (Dispatch(WM_CREATE, 0, 0) == -1) {
    // OnFinalMessage may delete the object: nothing of it is touched after.
    if (CWindowWnd* window = FromHandle(self))
      window->DestroyWindow();
    return 0;
  }
  // The WM_CREATE handler may also have destroyed the window itself.
  if (FromHandle(self) == nullptr)
    return 0;
  // An explicit size wins, and otherwise the skin's initial size is used. CW_USEDEFAULT in either
  // dimension discards the explicit size.
  if (cx != CW_USEDEFAULT && cy != CW_USEDEFAULT) {
    ResizeClient(cx, cy);
  } else if (paintManager_ != nullptr && paintManager_->GetInitSize().cx > 0) {
    ResizeClient(paintManager_->GetInitSize().cx, paintManager_->GetInitSize().cy);
  }
  if (paintManager_ != nullptr && paintManager_->GetMinInfo().cx > 0) {
    GdkGeometry hints{};
    hints.min_width = paintManager_->GetMinInfo().cx;
    hints.min_height = paintManager_->GetMinInfo().cy;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (x != CW_USEDEFAULT && y != CW_USEDEFAULT)
    MoveWindow(x, y);
  if (style & WS_VISIBLE)
    ShowWindow(true, true);
  return self;
}

LRESULT CWindowWnd::Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) {
    // The code is recorded before the handler runs, so ShowModal returns it even when the handler
    // destroys the window.
    lastCloseCode_ = static_cast<int>(wParam);
    if (modal_)
      modal_->result = lastCloseCode_;
  }
  return HandleMessage(msg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM /*lParam*/) {
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow();
      return 0;
    case WM_SYSCOMMAND:
      if (window_ == nullptr)
        return 0;
      // Masks the low four bits. Example: a caption double-click sends 0xF032, which becomes
      // 0xF030 (SC_MAXIMIZE), so it toggles maximize.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          return SendMessage(WM_CLOSE, 0, 0);
        case SC_MINIMIZE:
          gtk_window_iconify(window_);
          // Set immediately; the State callback later syncs it with the window manager's report.
          minimized_ = true;
          return 0;
        case SC_MAXIMIZE:
          if (maximized_)
            gtk_window_unmaximize(window_);
          else
            gtk_window_maximize(window_);
          return 0;
        case SC_RESTORE:
          if (minimized_) {
            gtk_window_deiconify(window_);
            minimized_ = false;
          } else if (maximized_) {
            gtk_window_unmaximize(window_);
          }
          gtk_window_present(window_);
          return 0;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

// Called last in a final teardown, when nothing of the object is touched afterwards, so an
// override may delete this.
void CWindowWnd::OnFinalMessage(HWND /*hwnd*/) {}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
  if (window_ == nullptr)
    return;
  if (!show) {
    gtk_widget_hide(GTK_WIDGET(window_));
    return;
  }
  // Passing false lets the window appear without stealing focus.
  gtk_window_set_focus_on_map(window_, takeFocus);
  gtk_widget_show(GTK_WIDGET(window_));
  if (takeFocus)
    gtk_window_present(window_);
}

int CWindowWnd::ShowModal() {
  if (window_ == nullptr)
    return lastCloseCode_;
  auto state = std::make_shared<ModalState>();
  state->result = 0;
  modal_ = state;
  // The owner is disabled only if it was enabled, and remembered so that exactly what was disabled
  // gets re-enabled.
  if (owner_ != 0 && lanterna::IsWindowEnabled(owner_)) {
    lanterna::EnableWindow(owner_, false);
    state->disabledOwner = owner_;
  }
  gtk_window_set_modal(window_, TRUE);
  ShowWindow(true, true);
  state->loop = g_main_loop_new(nullptr, FALSE);
  // The window may already be gone (closed during creation and delivered).
  while (!state->done)
    g_main_loop_run(state->loop);
  g_main_loop_unref(state->loop);
  state->loop = nullptr;
  if (state->disabledOwner != 0) {
    lanterna::EnableWindow(state->disabledOwner, true);
    if (CWindowWnd* owner = FromHandle(state->disabledOwner))
      owner->BringToFront();
  }
  // This is the wParam of the last WM_CLOSE, or 0 if the window was destroyed without one.
  return state->result;
}

void CWindowWnd::Close(int result) {
  if (!IsUiThread()) {
    // From another thread, Close re-runs itself on the UI thread through PostClose.
    PostClose(hwnd_, result);
    return;
  }
  if (modal_ && modal_->disabledOwner != 0) {
    HWND owner = modal_->disabledOwner;
    // The owner is re-enabled now, before the posted WM_CLOSE is handled, and the field is cleared
    // so ShowModal does not enable it a second time.
    modal_->disabledOwner = 0;
    lanterna::EnableWindow(owner, true);
    if (CWindowWnd* window = FromHandle(owner))
      window->BringToFront();
  }
  if (window_ != nullptr)
    PostMessage(WM_CLOSE, static_cast<WPARAM>(result), 0);
}

void CWindowWnd::DestroyWindow() {
  TearDown(true);
}

// final is true from DestroyWindow and false from the destructor; the destructor path skips owned
// windows, WM_DESTROY and OnFinalMessage. destroying_ stops re-entry, for example a WM_DESTROY
// handler calling DestroyWindow.
void CWindowWnd::TearDown(bool final) {
  if (window_ == nullptr || destroying_)
    return;
  destroying_ = true;
  const HWND self = hwnd_;
  if (final) {
    // Owned handles are collected under the lock and destroyed after it is released, because each
    // teardown locks the registry again.
    std::vector<HWND> owned;
    {
      Registry& r = Windows();
      std::lock_guard lock(r.mutex);
      for (auto& [hwnd, window] : r.windows) {
        if (window->owner_ == self)
          owned.push_back(hwnd);
      }
    }
    for (HWND hwnd : owned)
      lanterna::DestroyWindow(hwnd);
    Dispatch(WM_DESTROY, 0, 0);
  }
  {
    Registry& r = Windows();
    std::lock_guard lock(r.mutex);
    // From here on FromHandle(self) fails, so queued messages and timer callbacks for this window
    // are dropped.
    r.windows.erase(self);
  }
  kit::TimerQueue::Instance().KillAll(this);
  if (modal_) {
    modal_->done = true;
    if (modal_->loop != nullptr)
      g_main_loop_quit(modal_->loop);
    modal_.reset();
  }
  GtkWindow* window = window_;
  // Cleared before the handlers are disconnected and the widget destroyed, so any late callback
  // sees the window as gone.
  window_ = nullptr;
  g_signal_handlers_disconnect_by_data(window, this);
  // The control tree outlives the GTK window until the paint manager goes.
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(window)))
    gtk_container_remove(GTK_CONTAINER(window), child);
  gtk_widget_destroy(GTK_WIDGET(window));
  g_object_unref(window);
  // Only the pointer is dropped here; the paint manager is not deleted by this code.
  paintManager_ = nullptr;
  if (final)
    OnFinalMessage(self);
}

// Centres over the owner when it is visible and not minimized, and otherwise over the work area of
// the primary or first monitor, then clamps the result into that work area. Example: a 400x300
// window with no owner on a 1920x1040 work area at 0,0 lands at 760,370.
void CWindowWnd::CenterWindow() {
  if (window_ == nullptr)
    return;
  int w = 0;
  int h = 0;
  gtk_window_get_size(window_, &w, &h);
  GdkRectangle area{0, 0, 0, 0};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle workArea{0, 0, 0, 0};
  if (monitor != nullptr)
    gdk_monitor_get_workarea(monitor, &workArea);
  CWindowWnd* owner = FromHandle(owner_);
  if (owner != nullptr && owner->IsVisible() && !owner->IsMinimized()) {
    UiRect rc = owner->GetWindowRect();
    area = {rc.left, rc.top, rc.Width(), rc.Height()};
  } else {
    area = workArea;
  }
  int x = area.x + (area.width - w) / 2;
  int y = area.y + (area.height - h) / 2;
  // Keep the window on the screen.
  if (workArea.width > 0) {
    if (x + w > workArea.x + workArea.width)
      x = workArea.x + workArea.width - w;
    if (y + h > workArea.y + workArea.height)
      y = workArea.y + workArea.height - h;
    if (x < workArea.x)
      x = workArea.x;
    if (y < workArea.y)
      y = workArea.y;
  }
  MoveWindow(x, y);
}

void CWindowWnd::ResizeClient(int cx, int cy) {
  if (window_ == nullptr || cx <= 0 || cy <= 0)
    return;
  // The default size applies before the window is mapped, and resize applies after.
  gtk_window_set_default_size(window_, cx, cy);
  gtk_window_resize(window_, cx, cy);
}

UiSize CWindowWnd::GetClientSize() const {
  if (window_ == nullptr)
    return {};
  // Allocation sizes are only meaningful once the widget is realized; before that the requested
  // window size is returned.
  if (gtk_widget_get_realized(GTK_WIDGET(window_))) {
    return {gtk_widget_get_allocated_width(GTK_WIDGET(window_)),
            gtk_widget_get_allocated_height(GTK_WIDGET(window_))};
  }
  int w = 0;
  int h = 0;
  gtk_window_get_size(window_, &w, &h);
  return {w, h};
}

UiRect CWindowWnd::GetWindowRect() const {
  if (window_ == nullptr)
    return {};
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  gtk_window_get_position(window_, &x, &y);
  gtk_window_get_size(window_, &w, &h);
  return {x, y, x + w, y + h};
}

void CWindowWnd::MoveWindow(int x, int y) {
  if (window_ != nullptr)
    gtk_window_move(window_, x, y);
}

void CWindowWnd::SetWindowText(std::string_view title) {
  if (window_ != nullptr)
    gtk_window_set_title(window_, std::string(title).c_str());
}

std::string CWindowWnd::GetWindowText() const {
  const char* title = window_ != nullptr ? gtk_window_get_title(window_) : nullptr;
  return title != nullptr ? title : "";
}

UiPoint CWindowWnd::GetCursorPos() const {
  if (window_ == nullptr)
    return {};
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  if (gdkWindow == nullptr || seat == nullptr)
    return {};
  int x = 0;
  int y = 0;
  gdk_window_get_device_position(gdkWindow, gdk_seat_get_pointer(seat), &x, &y, nullptr);
  return {x, y};
}

UiPoint CWindowWnd::ClientToScreen(UiPoint pt) const {
  if (window_ == nullptr)
    return pt;
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window_));
  int x = 0;
  int y = 0;
  if (gdkWindow != nullptr)
    gdk_window_get_origin(gdkWindow, &x, &y);
  else
    gtk_window_get_position(window_, &x, &y);
  return {pt.x + x, pt.y + y};
}

bool CWindowWnd::IsVisible() const {
  return window_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(window_));
}

void CWindowWnd::BringToFront() {
  if (window_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(window_)))
    gtk_window_present(window_);
}

void CWindowWnd::FlashWindow() {
  if (window_ != nullptr && !gtk_window_is_active(window_))
    gtk_window_set_urgency_hint(window_, TRUE);
}

void CWindowWnd::SetTopmost(bool topmost) {
  if (topmost)
    exStyle_ |= WS_EX_TOPMOST;
  else
    exStyle_ &= ~WS_EX_TOPMOST;
  if (window_ != nullptr)
    gtk_window_set_keep_above(window_, topmost);
}

void CWindowWnd::ModifyStyle(std::uint32_t remove, std::uint32_t add) {
  style_ = (style_ & ~remove) | add;
  if (window_ != nullptr)
    gtk_window_set_decorated(window_, (style_ & WS_CAPTION) == WS_CAPTION);
}

bool CWindowWnd::SetIcon(const std::string& resourceName) {
  GdkPixbuf* icon = kitstyle::GetImage(resourceName);
  if (window_ == nullptr || icon == nullptr)
    return false;
  gtk_window_set_icon(window_, icon);
  return true;
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return lanterna::SendMessage(hwnd_, msg, wParam, lParam);
}

bool CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return lanterna::PostMessage(hwnd_, msg, wParam, lParam);
}

bool CWindowWnd::SetTimer(UINT id, UINT elapseMs) {
  if (window_ == nullptr)
    return false;
  HWND hwnd = hwnd_;
  kit::TimerQueue::Instance().Set(this, id, elapseMs, [hwnd, id] {
    if (CWindowWnd* window = FromHandle(hwnd))
      window->Dispatch(WM_TIMER, id, 0);
  });
  return true;
}

bool CWindowWnd::KillTimer(UINT id) {
  return kit::TimerQueue::Instance().Kill(this, id);
}

bool CWindowWnd::IsCaptionPoint(UiPoint pt) const {
  if (paintManager_ == nullptr)
    return false;
  UiRect caption = paintManager_->GetCaptionRect();
  UiSize size = GetClientSize();
  // caption.right is an inset from the right edge, while caption.bottom is an absolute height.
  // Example: with an 800-wide client and caption.right 100, points at x >= 700 are not caption.
  if (pt.x < caption.left || pt.x >= size.cx - caption.right)
    return false;
  if (pt.y < caption.top || pt.y >= caption.bottom)
    return false;
  CControlUI* control = paintManager_->FindControl(pt);
  if (control == nullptr)
    return false;
  // Buttons and options inside the caption keep their clicks instead of starting a drag.
  return !EqualsIgnoreAsciiCase(control->GetClass(), "ButtonUI") &&
         !EqualsIgnoreAsciiCase(control->GetClass(), "OptionUI");
}

// ---- Handle-based calls ---------------------------------------------------

CWindowWnd* FromHandle(HWND hwnd) {
  if (hwnd == 0)
    return nullptr;
  Registry& r = Windows();
  std::lock_guard lock(r.mutex);
  auto it = r.windows.find(hwnd);
  return it == r.windows.end() ? nullptr : it->second;
}

bool IsWindow(HWND hwnd) {
  return FromHandle(hwnd) != nullptr;
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(hwnd))
    return false;
  Enqueue(Posted{hwnd, msg, wParam, lParam, {}});
  return true;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (IsUiThread()) {
    CWindowWnd* window = FromHandle(hwnd);
    // On the UI thread the message is handled synchronously; an unknown handle yields 0.
    return window != nullptr ? window->Dispatch(msg, wParam, lParam) : 0;
  }
  if (!IsWindow(hwnd))
    return 0;
  LRESULT result = 0;
  // The call runs on the UI thread, where the first branch applies. InvokeOnUiThread waits for it
  // to finish, so result is written before it is read.
  InvokeOnUiThread([&] { result = SendMessage(hwnd, msg, wParam, lParam); });
  return result;
}

bool IsWindowVisible(HWND hwnd) {
  CWindowWnd* window = FromHandle(hwnd);
  return window != nullptr && window->IsVisible();
}

bool IsWindowEnabled(HWND hwnd) {
  CWindowWnd* window = FromHandle(hwnd);
  return window != nullptr && window->IsEnabled();
}

bool EnableWindow(HWND hwnd, bool enable) {
  CWindowWnd* window = FromHandle(hwnd);
  if (window == nullptr)
    return false;
  window->EnableWindow(enable);
  return true;
}

bool DestroyWindow(HWND hwnd) {
  CWindowWnd* window = FromHandle(hwnd);
  if (window == nullptr)
    return false;
  window->DestroyWindow();
  return true;
}

bool PostClose(HWND hwnd, int result) {
  if (!IsWindow(hwnd))
    return false;
  // The window is looked up again on the UI thread because it may be gone by the time the function
  // runs.
  PostToUiThread([hwnd, result] {
    if (CWindowWnd* window = FromHandle(hwnd))
      window->Close(result);
  });
  return true;
}

bool InitUiKit(int* argc, char*** argv) {
  if (!gtk_init_check(argc, argv))
    return false;
  EnsureUiThread();
  InstallKitCss();
  return true;
}

bool IsUiThread() {
  std::thread::id ui = g_uiThread.load();
  // Until a UI thread is known, every thread counts as the UI thread.
  return ui == std::thread::id{} || ui == std::this_thread::get_id();
}

void PostToUiThread(std::function<void()> fn) {
  if (fn)
    Enqueue(Posted{0, 0, 0, 0, std::move(fn)});
}

void InvokeOnUiThread(const std::function<void()>& fn) {
  if (IsUiThread()) {
    fn();
    return;
  }
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  // Capturing by reference holds because this function waits on finished before returning.
  PostToUiThread([&] {
    fn();
    done.set_value();
  });
  finished.wait();
}

void PumpPendingMessages() {
  // Runs non-blocking iterations until nothing is pending, capped at 10000 so a source that keeps
  // re-arming cannot loop forever.
  for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

}  // namespace lanterna
