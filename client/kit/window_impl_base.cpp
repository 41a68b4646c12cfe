/*
 * WindowImplBase turns CWindowWnd's single message procedure into a chain of hooks. HandleMessage
 * offers each message to HandleCustomMessage, then to the per-message handler for WM_CREATE,
 * WM_CLOSE, WM_DESTROY or WM_KEYDOWN, then to the paint manager, and last to CWindowWnd's default
 * handling; the first stage that claims it supplies the answer. OnCreate must run before anything
 * touches m_pm, because it initialises the manager, builds the skin tree and registers the window
 * as notifier. The default hooks all decline, so a subclass overrides only what it needs.
 */
#include "client/kit/window_impl_base.h"

#include <cstdio>

#include "client/kit/control.h"

namespace lanterna {

void WindowImplBase::Notify(TNotifyUI& msg) {
  NotifyPump(msg);
}

CControlUI* WindowImplBase::CreateControl(std::string_view /*className*/) {
  return nullptr;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, bool& handled) {
  handled = true;
  // Answering -1 here makes Create return 0; skinError_ keeps the builder's text so callers can
  // report why.
  ModifyStyle(WS_CAPTION, WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  m_pm.Init(this);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(GetSkinFile(), this, &m_pm);
  if (root == nullptr) {
    skinError_ = builder.GetError();
    std::fprintf(stderr, "lanterna: window skin: %s\n", skinError_.c_str());
    return -1;
  }
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  InitWindow();
  return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, bool& handled) {
  handled = false;
  return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // handled starts true, so an override of HandleCustomMessage that never assigns it claims every
  // message; only the base version clears it.
  bool handled = true;
  LRESULT result = HandleCustomMessage(msg, wParam, lParam, handled);
  if (handled)
    return result;
  handled = false;
  switch (msg) {
    case WM_CREATE:
      result = OnCreate(msg, wParam, lParam, handled);
      break;
    case WM_CLOSE:
      result = OnClose(msg, wParam, lParam, handled);
      break;
    case WM_DESTROY:
      result = OnDestroy(msg, wParam, lParam, handled);
      break;
    case WM_KEYDOWN:
      result = OnKeyDown(msg, wParam, lParam, handled);
      break;
    default:
      break;
  }
  if (handled)
    return result;
  // The paint manager's filters see only messages no hook claimed; result is filled by
  // MessageHandler when it returns true.
  if (m_pm.MessageHandler(msg, wParam, lParam, result))
    return result;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

void WindowImplBase::OnClick(TNotifyUI& msg) {
  // Close(0) posts WM_CLOSE, so a modal run ends with 0; minbtn goes through SendMessage and is
  // handled before OnClick returns.
  if (msg.IsSender("closebtn"))
    Close(0);
  else if (msg.IsSender("minbtn"))
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

}  // namespace lanterna
