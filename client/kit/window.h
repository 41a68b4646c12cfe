// CWindowWnd: a top-level window with a message queue, timers and a modal loop.
//
// Messages reach HandleMessage on the UI thread (the GTK main thread):
// SendMessage calls it at once (from another thread it runs on the UI thread
// and waits), PostMessage queues it (from any thread) and the queue is
// delivered in posting order. Messages to a window that has been destroyed are
// dropped. The kit's own messages: WM_CREATE while Create runs (answer -1 to
// refuse the window), WM_CLOSE (default: DestroyWindow), WM_DESTROY,
// WM_SIZE, WM_SETFOCUS/WM_KILLFOCUS, WM_KEYDOWN (virtual key, flags),
// WM_TIMER (timer id), WM_SYSCOMMAND (SC_MINIMIZE/MAXIMIZE/RESTORE/CLOSE;
// the window manager's close button sends SC_CLOSE), then OnFinalMessage once
// the window is gone (the place where self-owned windows delete themselves).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "client/kit/ui_types.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace lanterna {

class CPaintManagerUI;

class CWindowWnd {
 public:
  CWindowWnd();
  virtual ~CWindowWnd();
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return hwnd_; }
  operator HWND() const { return hwnd_; }
  GtkWindow* GetGtkWindow() const { return window_; }

  // Creates the window (WM_CREATE runs inside). x/y/cx/cy may be CW_USEDEFAULT:
  // the size then comes from the skin. Returns the handle, or 0 when WM_CREATE
  // answered -1 or the window exists already.
  HWND Create(HWND parent, std::string_view name, std::uint32_t style = UI_WNDSTYLE_DIALOG,
              std::uint32_t exStyle = 0, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT,
              int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT);
  HWND GetOwner() const { return owner_; }

  void ShowWindow(bool show = true, bool takeFocus = true);
  // Shows the window and runs a nested main loop until it is destroyed. The
  // owner is disabled meanwhile (and other windows take no input) and is
  // re-enabled and focused at the end. Returns the wParam of the last WM_CLOSE
  // the window received (Close(n)), 0 when none. Nests: a modal window may run
  // another. After it returns the object may have deleted itself.
  int ShowModal();
  // Re-enables and focuses the owner if the modal loop disabled it, then posts
  // WM_CLOSE with the code. From another thread use PostClose(hwnd, n).
  void Close(int result = IDOK);
  // Destroys the window now (owned windows first): WM_DESTROY, then OnFinalMessage.
  void DestroyWindow();
  bool IsWindow() const { return window_ != nullptr; }

  // Centres over the owner when it is visible, otherwise on the screen.
  void CenterWindow();
  void ResizeClient(int cx, int cy);
  UiSize GetClientSize() const;
  UiRect GetWindowRect() const;  // screen coordinates
  void MoveWindow(int x, int y);
  void SetWindowText(std::string_view title);
  std::string GetWindowText() const;
  // Pointer position in client coordinates.
  UiPoint GetCursorPos() const;
  UiPoint ClientToScreen(UiPoint pt) const;

  bool IsVisible() const;
  bool IsMinimized() const { return minimized_; }
  bool IsMaximized() const { return maximized_; }
  void BringToFront();
  // A disabled window takes no keyboard or caption input (the modal loop
  // disables the owner; GTK's modal grab keeps input from the others).
  bool IsEnabled() const { return enabled_; }
  void EnableWindow(bool enable) { enabled_ = enable; }
  void FlashWindow();  // asks for attention until focused
  void SetTopmost(bool topmost);
  void ModifyStyle(std::uint32_t remove, std::uint32_t add);
  std::uint32_t GetStyle() const { return style_; }
  std::uint32_t GetExStyle() const { return exStyle_; }
  // Sets the window icon from a resource image.
  bool SetIcon(const std::string& resourceName);

  LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  // Window timers: WM_TIMER with wParam = id every elapseMs (kit clock).
  bool SetTimer(UINT id, UINT elapseMs);
  bool KillTimer(UINT id);

  // The caption test of the hit test: inside the skin's caption band and over a
  // control that is neither a button nor an option. pt in client coordinates.
  bool IsCaptionPoint(UiPoint pt) const;

  // Internal: set by CPaintManagerUI::Init.
  void SetPaintManager(CPaintManagerUI* manager) { paintManager_ = manager; }
  CPaintManagerUI* GetPaintManager() const { return paintManager_; }
  // Internal: delivers one message (records the close code, then HandleMessage).
  LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam);

 protected:
  virtual std::string_view GetWindowClassName() const = 0;
  virtual std::string_view GetSuperClassName() const { return {}; }
  virtual UINT GetClassStyle() const { return 0; }
  // The default handling (the "default window procedure").
  virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  // After the window is gone. May delete this.
  virtual void OnFinalMessage(HWND hwnd);

 private:
  struct ModalState;
  struct Signals;
  void TearDown(bool final);
  void ApplyRoundCorner(UiSize size);

  HWND hwnd_ = 0;
  GtkWindow* window_ = nullptr;
  HWND owner_ = 0;
  std::uint32_t style_ = 0;
  std::uint32_t exStyle_ = 0;
  bool minimized_ = false;
  bool maximized_ = false;
  bool destroying_ = false;
  bool enabled_ = true;
  int lastCloseCode_ = 0;
  UiSize lastSize_;
  CPaintManagerUI* paintManager_ = nullptr;
  std::shared_ptr<ModalState> modal_;
  friend struct Signals;
};

// ---- Handle-based calls (the UI thread unless noted) ----------------------
// Any thread. False when the window does not exist.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// From another thread: runs on the UI thread and waits for the answer.
// 0 when the window does not exist.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
bool IsWindow(HWND hwnd);  // any thread
CWindowWnd* FromHandle(HWND hwnd);
bool IsWindowVisible(HWND hwnd);
bool IsWindowEnabled(HWND hwnd);
bool EnableWindow(HWND hwnd, bool enable);
bool DestroyWindow(HWND hwnd);
// Close(result) by handle, from any thread (a worker ending a dialog).
// False when the window does not exist.
bool PostClose(HWND hwnd, int result);

// ---- The UI thread ------------------------------------------------------
// Initialises GTK (gtk_init_check) and the kit on the calling thread, which
// becomes the UI thread. False when no display can be opened.
bool InitUiKit(int* argc = nullptr, char*** argv = nullptr);
bool IsUiThread();
// Runs fn on the UI thread after the messages posted before it (any thread).
void PostToUiThread(std::function<void()> fn);
// Runs fn on the UI thread and waits (runs at once on the UI thread).
void InvokeOnUiThread(const std::function<void()>& fn);
// Delivers pending GTK events and posted messages without blocking (tests).
void PumpPendingMessages();

}  // namespace lanterna
