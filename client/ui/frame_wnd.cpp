#include "client/ui/frame_wnd.h"

#include "client/app/app_context.h"
#include "client/kit/containers.h"
#include "client/kit/control.h"
#include "client/kit/gif_anim.h"
#include "client/platform/single_instance.h"
#include "client/platform/text.h"
#include "client/ui/frame_messages.h"
#include "client/ui/message_dlg.h"
#include "client/web/loading_page.h"
#include "client/web/wke_webkit_ui.h"
#include "client/web/wke_wrapper.h"

namespace lanterna {
namespace {

CFrameWnd* g_mainFrame = nullptr;

bool NoCloseSet() {
  const AppContext* app = App();
  return app != nullptr && app->client->noClose;
}

}  // namespace

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
  if (g_mainFrame == this)
    g_mainFrame = nullptr;
}

CFrameWnd* MainFrame() {
  return g_mainFrame;
}

HWND CFrameWnd::CreateMainWindow() {
  return Create(0, kMainWindowTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_WINDOWEDGE);
}

CControlUI* CFrameWnd::CreateControl(std::string_view className) {
  if (className != "WkeWebkit")
    return WindowImplBase::CreateControl(className);
  auto* view = new CWkeWebkitUI();
  view->SetCallback(this);
  return view;
}

void CFrameWnd::Navigate(const std::string& url) {
  if (webkit_ == nullptr || g_wkeWrapper == nullptr)
    return;
  const std::u16string page = BuildLoadingPage("#202126", AnsiToWide(url));
  g_wkeWrapper->wkeLoadHTMLW(webkit_->GetWebView(), page.c_str());
}

void CFrameWnd::InitWindow() {
  g_mainFrame = this;
  CenterWindow();
  rightTabs_ = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl("RightTablayout"));
  webkit_ = dynamic_cast<CWkeWebkitUI*>(m_pm.FindControl("Webkit"));
  if (auto* loading = dynamic_cast<CGifAnimUI*>(m_pm.FindControl("Loading"))) {
    if (loading->HasFrames())
      loading->PlayGif();
  }
  if (const AppContext* app = App())
    Navigate(app->urls.gameUrl);
  // From now on a second start brings this window to the front. The wake comes
  // on the main loop; it is posted so that it takes its turn with the other messages.
  const HWND self = GetHWND();
  SingleInstance::SetWakeHandler(
      [self] { lanterna::PostMessage(self, WM_COPYDATA, kWakeMessage, 0); });
}

LRESULT CFrameWnd::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) {
  SingleInstance::SetWakeHandler(nullptr);
  KillTimer(kRestoreTimer);
  if (g_mainFrame == this)
    g_mainFrame = nullptr;
  handled = false;
  return 0;
}

void CFrameWnd::BringToFront() {
  if (!IsVisible())
    ShowWindow(true);
  KillTimer(kRestoreTimer);
  SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  SetTimer(kRestoreTimer, 100);
}

bool CFrameWnd::ConfirmAndExit() {
  if (ShowPromptDlg(GetHWND(), std::string_view(kExitQuestion)) != kMessageConfirmed)
    return false;
  DestroyWindow();
  return true;
}

void CFrameWnd::OnCloseButton() {
  if (NoCloseSet()) {
    ShowWindow(false);  // it stays reachable from the tray
    return;
  }
  ConfirmAndExit();
}

void CFrameWnd::SelectRightPage(WPARAM page) {
  if (rightTabs_ != nullptr && page <= 99)
    rightTabs_->SelectItem(static_cast<int>(page));
}

LRESULT CFrameWnd::OnSysCommand(WPARAM command, bool& handled) {
  if (command == SC_CLOSE) {
    handled = true;
    if (NoCloseSet()) {
      ShowWindow(false);
      return 0;
    }
    FlashWindow();
    SetTopmost(false);
    CWindowWnd::BringToFront();
    ConfirmAndExit();
    return 0;
  }
  if (command == kMaximizeByCaption) {
    handled = true;  // the window never maximises from its caption
    return 0;
  }
  handled = false;
  return 0;
}

LRESULT CFrameWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM, bool& handled) {
  handled = false;
  switch (msg) {
    case WM_SYSCOMMAND:
      return OnSysCommand(wParam, handled);
    case WM_COPYDATA:
      // Only the wake of a second start; its data is not read.
      handled = true;
      if (wParam == kWakeMessage)
        BringToFront();
      return 0;
    case WM_TIMER:
      if (wParam == kRestoreTimer) {
        handled = true;
        KillTimer(kRestoreTimer);
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        FlashWindow();
        return 0;
      }
      return 0;
    case ConfirmExit:
      handled = true;
      ConfirmAndExit();
      return 0;
    case SelectPage:
      handled = true;
      SelectRightPage(wParam);
      return 0;
    default:
      return 0;
  }
}

void CFrameWnd::Notify(TNotifyUI& msg) {
  if (msg.Is("click") && msg.IsSender("closebtn")) {
    OnCloseButton();
    return;
  }
  if (msg.Is("click") && msg.IsSender("minbtn")) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    return;
  }
  WindowImplBase::Notify(msg);
}

void CFrameWnd::OnClick(TNotifyUI& msg) {
  if (msg.IsSender("PreviousUI")) {
    SelectRightPage(0);
  } else if (msg.IsSender("DownloadBar")) {
    SelectRightPage(1);
  }
}

}  // namespace lanterna
