/*
 * Connects the login frame to CWebFrame's hooks. The icon is set while the window is prepared, and
 * the page loads through the loading page. The "Login" kind table is registered just before the
 * kinds are published. The page asks for the user agreement through the frame's private message,
 * which HandleCustomMessage answers by running the license frame modally over this window.
 */
#include "client/frames/login_frame.h"

#include <memory>

#include "client/app/app_context.h"
#include "client/frames/license_frame.h"
#include "client/platform/text.h"

namespace lanterna {

void CLoginFrame::PrepareWindow() {
  SetIcon(kLoginIcon);
}

void CLoginFrame::LoadContent(CWkeWebkitUI& web) {
  LoadThroughLoadingPage(web, kLoginBackground, url_);
}

void CLoginFrame::PublishObjects(CWkeWebkitUI& web, const wkeWChar* url) {
  // The table is registered before PublishKinds is asked for ScriptKind::kLogin, so the kind it
  // publishes is known by then.
  RegisterKindTable(ScriptKind::kLogin, LoginObjectTable());
  PublishKinds(web, url, {ScriptKind::kLogin, ScriptKind::kWindow}, kLoginObjectName);
}

LRESULT CLoginFrame::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  // Any other message goes to the base frame unchanged, and the base frame decides whether it is
  // handled.
  if (msg != kOpenLicenseMessage)
    return CWebFrame::HandleCustomMessage(msg, wParam, lParam, handled);
  handled = true;
  // The agreement runs modally over this frame, inside this message.
  OpenLicenseFrame(GetHWND());
  return 0;
}

void CLoginFrame::OnTitleChanged(CWkeWebkitUI*, const wkeWChar* title) {
  // A null title, or a window that is already gone, leaves the text unchanged.
  if (title != nullptr && IsWindow())
    SetWindowText(WideToUtf8(title));
}

int OpenLoginFrame(HWND owner) {
  const AppContext* app = App();
  if (app == nullptr)
    return 0;
  return CWebFrame::RunModal(std::make_unique<CLoginFrame>(app->urls.loginUrl), owner,
                             kLoginFrameTitle);
}

}  // namespace lanterna
