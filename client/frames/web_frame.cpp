/*
 * Keeps a list of open frame windows, builds each frame from its skin and runs it modally, and
 * routes web-view events back to the frame. InitWindow registers the window once the "Webkit"
 * control is found, then calls PrepareWindow and LoadContent. OnFinalMessage and the destructor
 * both drop the handle again. Topmost reads that list. Every address change republishes the
 * frame's script objects, and Escape or the close button closes the frame with 0.
 */
#include "client/frames/web_frame.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cstdio>

#include "client/kit/control.h"
#include "client/platform/text.h"
#include "client/ui/message_dlg.h"
#include "client/web/loading_page.h"
#include "client/web/wke_webkit_ui.h"
#include "client/web/wke_wrapper.h"

namespace lanterna {
namespace {

// Handles of the web frames' windows, oldest first (UI thread only).
std::vector<HWND>& OpenFrames() {
  // Pushed only by InitWindow when the skin has a web view, so Topmost never returns a frame
  // without one.
  static std::vector<HWND> handles;
  return handles;
}

}  // namespace

CWebFrame::~CWebFrame() {
  // Removing a handle that is already gone does nothing, so erasing here after OnFinalMessage is
  // harmless.
  std::erase(OpenFrames(), GetHWND());
}

int CWebFrame::RunModal(std::unique_ptr<CWebFrame> frame, HWND owner,
                        std::string_view windowTitle) {
  const UiSize size = frame->WindowSize();
  // Create also fails when OnCreate refuses a skin without "Webkit"; the run then returns 0
  // without showing anything.
  if (frame->Create(owner, windowTitle, WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW, CW_USEDEFAULT,
                    CW_USEDEFAULT, size.cx, size.cy) == 0)
    return 0;
  frame->CenterWindow();
  // The window may be gone before the run is over (closed by its page, or with
  // its owner); the object is not, until every call on its stack has returned.
  return frame->ShowModal();
}

CWebFrame* CWebFrame::Topmost() {
  const auto& handles = OpenFrames();
  // The last handle is the newest frame; dynamic_cast yields null if that handle no longer maps to
  // a CWebFrame.
  return handles.empty() ? nullptr : dynamic_cast<CWebFrame*>(FromHandle(handles.back()));
}

void CWebFrame::Notify(TNotifyUI& msg) {
  if (msg.Is("click") && msg.IsSender("closebtn"))
    Close(0);
}

void CWebFrame::PublishObjects(CWkeWebkitUI& web, const wkeWChar* url) {
  PublishKinds(web, url, {ScriptKind::kWindow});
}

void CWebFrame::PublishKinds(CWkeWebkitUI& web, const wkeWChar* url,
                             std::initializer_list<ScriptKind> kinds, std::string_view text) {
#if LANTERNA_WITH_BRIDGE
  PublishScriptObjects(web.GetWebView(), url, GetHWND(), kinds, text);
#else
  (void)web, (void)url, (void)kinds, (void)text;
#endif
}

void CWebFrame::ShowAlert(std::u16string_view text) {
  ShowMessageDlg(GetHWND(), WideStringView(text));
}

UiSize CWebFrame::ScreenWorkArea() {
  constexpr int kLargestWindow = 32767;  // X11's limit for a window's side
  UiSize size{kLargestWindow, kLargestWindow};
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr)
    return size;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // If there is no primary monitor, the first monitor is used instead.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr)
    return size;
  GdkRectangle area{0, 0, 0, 0};
  gdk_monitor_get_workarea(monitor, &area);
  // For example, a 1600 x 1000 work area gives {1600, 1000}, while a zero-sized area keeps the
  // 32767 limit.
  if (area.width > 0 && area.height > 0)
    size = {std::min(area.width, kLargestWindow), std::min(area.height, kLargestWindow)};
  return size;
}

void CWebFrame::LoadThroughLoadingPage(CWkeWebkitUI& web, std::string_view background,
                                       std::string_view url) {
  // Without the engine wrapper nothing is loaded and the view stays blank.
  if (g_wkeWrapper == nullptr)
    return;
  const std::u16string page = BuildLoadingPage(background, AnsiToWide(url));
  g_wkeWrapper->wkeLoadHTMLW(web.GetWebView(), page.c_str());
}

CControlUI* CWebFrame::CreateControl(std::string_view className) {
  if (className != "WkeWebkit")
    return nullptr;
  auto* web = new CWkeWebkitUI();
  // Setting the callback makes the view report URL changes, loads and alerts to this frame.
  web->SetCallback(this);
  return web;
}

LRESULT CWebFrame::OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  const LRESULT result = WindowImplBase::OnCreate(msg, wParam, lParam, handled);
  // The base call runs InitWindow, so webkit_ is still null only when the skin lacks the control;
  // returning -1 makes Create fail.
  if (result == 0 && webkit_ == nullptr) {
    std::fprintf(stderr, "lanterna: window skin %s has no \"Webkit\" control\n",
                 GetSkinFile().c_str());
    return -1;
  }
  return result;
}

void CWebFrame::InitWindow() {
  webkit_ = dynamic_cast<CWkeWebkitUI*>(m_pm.FindControl("Webkit"));
  title_ = m_pm.FindControl("Title");
  closeButton_ = m_pm.FindControl("closebtn");
  if (webkit_ == nullptr)
    return;  // OnCreate refuses the window
  OpenFrames().push_back(GetHWND());
  PrepareWindow();
  LoadContent(*webkit_);
}

LRESULT CWebFrame::OnKeyDown(UINT, WPARAM wParam, LPARAM, bool& handled) {
  if (wParam == VK_ESCAPE)
    Close(0);
  // Leaving handled false lets the controls still receive Escape.
  handled = false;
  return 0;
}

void CWebFrame::OnFinalMessage(HWND hwnd) {
  std::erase(OpenFrames(), hwnd);
}

void CWebFrame::OnUrlChanged(CWkeWebkitUI* web, const wkeWChar* url) {
  // Each new page starts without the objects, so they are published again on every change.
  if (web != nullptr && url != nullptr)
    PublishObjects(*web, url);
}

wkeWebView CWebFrame::OnCreateView(CWkeWebkitUI* web, const wkeNewViewInfo* info) {
  // Returning this view makes the page's new-window requests open in the same frame.
  return info != nullptr && web != nullptr ? web->GetWebView() : nullptr;
}

void CWebFrame::OnLoadingFinish(CWkeWebkitUI*, const wkeWChar* url, wkeLoadingResult result,
                                const wkeWChar*) {
  // Failed loads leave the previous address in place.
  if (result == WKE_LOADING_SUCCEEDED && url != nullptr)
    loadedUrl_ = WideToUtf8(url);
}

void CWebFrame::OnAlertBox(CWkeWebkitUI*, const wkeWChar* message) {
  // A page whose window is already closing has nobody to show it to.
  if (message == nullptr || !IsWindow())
    return;
  ShowAlert(message);
}

}  // namespace lanterna
