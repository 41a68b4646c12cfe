/*
 * Keeps one window's control tree and the services its controls use. Init binds the manager to its
 * window; AttachDialog then takes ownership of a root control, moves its widget into the GTK
 * window and calls SetManager on it. Lookups by name or by point walk that tree recursively from
 * root_. Notifiers and message filters are pointer lists the manager does not own, and each
 * dispatch iterates over a copy so a callee can change the list mid-dispatch. Control timers live
 * in the process-wide kit::TimerQueue, keyed by control and id, and ForgetControl drops them when
 * a control goes away.
 */
#include "client/kit/paint_manager.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "client/kit/control.h"
#include "client/kit/notify.h"
#include "client/kit/timer_queue.h"
#include "client/kit/window.h"

namespace lanterna {

namespace {

// A control counts as shown only when the kit's own flag and both GTK flags are set, so a widget
// that its container has marked not child-visible is never hit.
bool ShownOnScreen(const CControlUI* control) {
  GtkWidget* w = control->GetWidget();
  return control->IsVisible() && gtk_widget_get_visible(w) && gtk_widget_get_child_visible(w);
}

// Depth-first hit test: children are tried from last to first, so where children overlap the one
// with the highest index wins. A parent is returned only when none of its shown children contains
// the point. A hidden control or a point outside it cuts off the whole subtree, so children are
// never found outside their parent's rectangle.
CControlUI* FindAt(CControlUI* control, UiPoint pt) {
  if (control == nullptr || !ShownOnScreen(control) || !control->GetPos().Contains(pt))
    return nullptr;
  for (int i = control->GetCount() - 1; i >= 0; --i) {
    if (CControlUI* hit = FindAt(control->GetItemAt(i), pt))
      return hit;
  }
  return control;
}

// Pre-order search: a control is checked before its children, and children in index order, so the
// first match in tree order is returned.
CControlUI* FindByName(CControlUI* control, std::string_view name) {
  if (control == nullptr)
    return nullptr;
  if (control->GetName() == name)
    return control;
  for (int i = 0; i < control->GetCount(); ++i) {
    if (CControlUI* found = FindByName(control->GetItemAt(i), name))
      return found;
  }
  return nullptr;
}

// Refuses null and items already present, so calling Add twice returns false instead of delivering
// twice.
template <typename T>
bool AddOnce(std::vector<T*>& list, T* item) {
  if (item == nullptr || std::find(list.begin(), list.end(), item) != list.end())
    return false;
  list.push_back(item);
  return true;
}

// Only the first occurrence is erased; AddOnce keeps at most one, so that is every copy.
template <typename T>
bool RemoveOne(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end())
    return false;
  list.erase(it);
  return true;
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() = default;

CPaintManagerUI::~CPaintManagerUI() {
  // Controls reach back to the manager while they are destroyed.
  root_.reset();
  // The window's pointer back is cleared only while looking up its handle still yields window_ and
  // the window still names this manager; otherwise another manager may have taken its place.
  if (window_ != nullptr && FromHandle(window_->GetHWND()) == window_ &&
      window_->GetPaintManager() == this) {
    window_->SetPaintManager(nullptr);
  }
}

// Call this before AttachDialog: the tree's widget is put into a GTK window only when window_ is
// already set.
void CPaintManagerUI::Init(CWindowWnd* window) {
  window_ = window;
  if (window_ != nullptr)
    window_->SetPaintManager(this);
}

HWND CPaintManagerUI::GetPaintWindow() const {
  // 0 stands for the handle when no window is bound.
  return window_ != nullptr ? window_->GetHWND() : 0;
}

bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  if (root == nullptr)
    return false;
  // Replacing root_ destroys the previous tree at once; the GTK child removed below is whatever
  // widget the window still holds.
  root_.reset(root);
  if (window_ != nullptr && window_->GetGtkWindow() != nullptr) {
    GtkWindow* window = window_->GetGtkWindow();
    if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(window)))
      gtk_container_remove(GTK_CONTAINER(window), old);
    gtk_container_add(GTK_CONTAINER(window), root->GetWidget());
  }
  // SetManager runs after the widget is placed, so with no GTK window the tree is owned and
  // managed but not shown.
  root->SetManager(this, nullptr, true);
  return true;
}

CControlUI* CPaintManagerUI::FindControl(std::string_view name) const {
  return FindByName(root_.get(), name);
}

CControlUI* CPaintManagerUI::FindControl(UiPoint pt) const {
  return FindAt(root_.get(), pt);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, std::string_view name) const {
  return FindByName(parent, name);
}

bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  return AddOnce(notifiers_, notifier);
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  return RemoveOne(notifiers_, notifier);
}

// dwTimestamp is monotonic milliseconds truncated to 32 bits, so it wraps after about 49.7 days.
// ptMouse keeps its default and sVirtualWnd is empty when there is no window or sender.
void CPaintManagerUI::SendNotify(CControlUI* sender, std::string_view type, WPARAM wParam,
                                 LPARAM lParam) {
  TNotifyUI msg;
  msg.sType = std::string(type);
  msg.pSender = sender;
  msg.sVirtualWnd = sender != nullptr ? sender->GetVirtualWnd() : std::string();
  msg.dwTimestamp = static_cast<std::uint32_t>(g_get_monotonic_time() / 1000);
  msg.wParam = wParam;
  msg.lParam = lParam;
  if (window_ != nullptr)
    msg.ptMouse = window_->GetCursorPos();
  // A receiver may unregister itself (or close the window) while it runs.
  std::vector<INotifyUI*> receivers = notifiers_;
  for (INotifyUI* notifier : receivers) {
    // A receiver removed by an earlier one during this dispatch is skipped; one added during it
    // first hears the next notification.
    if (std::find(notifiers_.begin(), notifiers_.end(), notifier) != notifiers_.end())
      notifier->Notify(msg);
  }
}

// The first filter that sets handled ends the loop and its return value becomes lResult; return
// values of filters that leave handled false are ignored.
bool CPaintManagerUI::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
  std::vector<IMessageFilterUI*> filters = filters_;
  for (IMessageFilterUI* filter : filters) {
    bool handled = false;
    LRESULT result = filter->MessageHandler(msg, wParam, lParam, handled);
    if (handled) {
      lResult = result;
      return true;
    }
  }
  return false;
}

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter) {
  return AddOnce(filters_, filter);
}

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter) {
  return RemoveOne(filters_, filter);
}

bool CPaintManagerUI::SetTimer(CControlUI* control, UINT id, UINT elapseMs) {
  if (control == nullptr)
    return false;
  // The callback holds the raw control pointer; ForgetControl kills every timer of a control when
  // it is destroyed, which keeps the callback from reaching a gone control.
  kit::TimerQueue::Instance().Set(control, id, elapseMs, [control, id] {
    TEventUI event;
    event.Type = UIEVENT_TIMER;
    event.pSender = control;
    event.wParam = id;
    event.dwTimestamp = static_cast<std::uint32_t>(g_get_monotonic_time() / 1000);
    control->DoEvent(event);
  });
  return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, UINT id) {
  return kit::TimerQueue::Instance().Kill(control, id);
}

void CPaintManagerUI::KillTimer(CControlUI* control) {
  kit::TimerQueue::Instance().KillAll(control);
}

// Timers are the only per-control state this manager holds outside the tree, so forgetting a
// control means killing its timers.
void CPaintManagerUI::ForgetControl(CControlUI* control) {
  KillTimer(control);
}

// The size is stored even with no window bound, so GetInitSize still reports it.
void CPaintManagerUI::SetInitSize(int cx, int cy) {
  initSize_ = {cx, cy};
  if (window_ != nullptr)
    window_->ResizeClient(cx, cy);
}

void CPaintManagerUI::AddFont(int id, FontInfo font) {
  // A later font with the same id replaces the earlier one.
  fonts_[id] = font;
}

// Returns nullopt, not the default font, for an id never added; the caller picks the fallback.
std::optional<FontInfo> CPaintManagerUI::GetFont(int id) const {
  auto it = fonts_.find(id);
  if (it == fonts_.end())
    return std::nullopt;
  return it->second;
}

}  // namespace lanterna
