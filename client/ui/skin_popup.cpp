/*
 * Builds a borderless popup's controls from its skin file when WM_CREATE arrives. Every other
 * message goes first to the subclass hook, then the paint manager, then the default window
 * handler. At the final message the shared current-window record is cleared if it still names this
 * window, and the object deletes itself.
 */
#include "client/ui/skin_popup.h"

#include <cstdio>

#include "client/kit/builder.h"
#include "client/kit/control.h"

namespace lanterna {

CSkinPopup::CSkinPopup(std::string_view skin, std::string_view what, HWND& current)
    : skin_(skin), what_(what), current_(current) {}

LRESULT CSkinPopup::OnCreate() {
  ModifyStyle(WS_CAPTION, WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  pm_.Init(this);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(skin_, nullptr, &pm_);
  if (!pm_.AttachDialog(root)) {
    std::fprintf(stderr, "%s: %s\n", what_.c_str(), builder.GetError().c_str());
    return -1;
  }
  pm_.AddNotifier(this);
  // Set only after the skin attached, so a refused window leaves the record untouched.
  current_ = GetHWND();
  return OnSkinAttached();
}

LRESULT CSkinPopup::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE)
    return OnCreate();
  LRESULT result = 0;
  if (OnWindowMessage(msg, wParam, lParam, result))
    return result;
  if (pm_.MessageHandler(msg, wParam, lParam, result))
    return result;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

void CSkinPopup::OnFinalMessage(HWND hwnd) {
  // A newer window of the same class may already own the record; only our own handle is cleared.
  if (current_ == hwnd)
    current_ = 0;
  delete this;
}

}  // namespace lanterna
