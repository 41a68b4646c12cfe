// CWebFrame: the one base of every window whose body is a web view of the store
// (the web dialog, the user agreement, and the login, pay and net-disk frames).
// It holds what they share: the skin with its "Webkit" control (CWkeWebkitUI),
// "Title" and "closebtn" (both may be absent), Escape and "closebtn" closing
// with 0, page alerts, new-window requests kept in the same view, publishing
// the window's script objects on every address change, and the modal run whose
// result is the code of the close request that ended it. Dragging by the skin's
// caption band (not over buttons and options) is the kit's. Each frame states
// only how it differs: skin, window class, first page, objects, alerts.
//
// Modal runs nest: a page may open a dialog from a dialog, and a window may be
// closed (or go with its owner) while a dialog or message it opened is still
// up. The frame object, and with it the web view, lives until its own modal run
// has returned, so a page call still running on the view's stack never meets a
// destroyed view. UI thread only.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/kit/window_impl_base.h"
#include "client/web/script_bridge.h"
#include "client/web/wke_callback.h"

namespace lanterna {

class CWkeWebkitUI;

// Class style of the web-view windows: double-click notification.
inline constexpr UINT kClassStyleDoubleClicks = 0x0008;

class CWebFrame : public WindowImplBase, public IWkeCallback {
 public:
  ~CWebFrame() override;

  // Creates the frame's window over `owner` with `windowTitle` as its text
  // (popup, clip-children, tool window, default position and size), centres it
  // on the owner and runs it modally; the owner is disabled meanwhile and
  // re-enabled at the end. The frame is deleted when the run is over. Returns
  // the code of the close request that ended the run (1 done, 0 closed); 0 when
  // the window could not be built.
  static int RunModal(std::unique_ptr<CWebFrame> frame, HWND owner, std::string_view windowTitle);

  CWkeWebkitUI* WebView() const { return webkit_; }
  CControlUI* TitleControl() const { return title_; }
  CControlUI* CloseButton() const { return closeButton_; }
  // The address of the last load that succeeded (empty before one has).
  const std::string& LoadedUrl() const { return loadedUrl_; }

  // The most recently opened web frame whose window still exists, or null
  // (automation and tests that answer a window they did not open).
  static CWebFrame* Topmost();

  // "click" on "closebtn" (any letter case) closes with 0; nothing else.
  void Notify(TNotifyUI& msg) override;

 protected:
  CWebFrame() = default;

  // How a frame differs.
  // The first thing the view shows (a page, or the loading page before one).
  virtual void LoadContent(CWkeWebkitUI& web) = 0;
  // Publishes the frame's objects into the page that `url` starts; the default
  // publishes "WkeEngine" and the window object "WkeGlobal".
  virtual void PublishObjects(CWkeWebkitUI& web, const wkeWChar* url);
  // Shows a page's alert and returns when it has been dismissed; the default
  // is the client's message dialog owned by this window.
  virtual void ShowAlert(std::u16string_view text);
  // Runs once the skin is built and the controls are found, before the first load.
  virtual void PrepareWindow() {}
  // The window's client size; the skin's size unless a frame says otherwise.
  virtual UiSize WindowSize() const { return {CW_USEDEFAULT, CW_USEDEFAULT}; }

  // Sets "WkeEngine" and the objects of `kinds` (the window object last) into
  // the page, bound to this window; `text` is the kinds' own text.
  void PublishKinds(CWkeWebkitUI& web, const wkeWChar* url, std::initializer_list<ScriptKind> kinds,
                    std::string_view text = {});
  // The work area of the screen the windows show on (the primary monitor's);
  // the largest window size the display supports when it cannot be told.
  static UiSize ScreenWorkArea();
  // Loads the loading page for `url` (ANSI code page) on `background`.
  void LoadThroughLoadingPage(CWkeWebkitUI& web, std::string_view background, std::string_view url);

  UINT GetClassStyle() const override { return kClassStyleDoubleClicks; }
  // "WkeWebkit": a web view reporting to this frame; nothing for other names.
  CControlUI* CreateControl(std::string_view className) override;
  // A skin without a "Webkit" control refuses the window.
  LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  void InitWindow() override;
  // Escape closes with 0; the key goes on to the controls as well.
  LRESULT OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  // The run deletes the frame, after this.
  void OnFinalMessage(HWND hwnd) override;

  // IWkeCallback
  void OnUrlChanged(CWkeWebkitUI* web, const wkeWChar* url) override;
  bool OnNavigation(CWkeWebkitUI*, wkeNavigationType, const wkeWChar*) override { return true; }
  // A page's new window opens in the same view.
  wkeWebView OnCreateView(CWkeWebkitUI* web, const wkeNewViewInfo* info) override;
  std::optional<std::u16string> OnCallNative(CWkeWebkitUI*, const wkeWChar*, const wkeWChar*,
                                             void*) override {
    return std::u16string();
  }
  void OnLoadingFinish(CWkeWebkitUI* web, const wkeWChar* url, wkeLoadingResult result,
                       const wkeWChar* reason) override;
  void OnAlertBox(CWkeWebkitUI* web, const wkeWChar* message) override;

 private:
  CWkeWebkitUI* webkit_ = nullptr;
  CControlUI* title_ = nullptr;
  CControlUI* closeButton_ = nullptr;
  std::string loadedUrl_;
};

}  // namespace lanterna
