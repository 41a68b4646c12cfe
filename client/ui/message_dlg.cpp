/*
 * Builds a skinned modal window for a message or a prompt, keeps a list of the open dialogs'
 * handles, and turns each way of closing into kMessageConfirmed or kMessageDismissed. Open
 * allocates the object and creates the window. WM_CREATE then runs OnCreate, which loads the skin
 * for the mode, fills "Output", registers the handle and starts the timeout. Clicks reach Notify
 * and Escape reaches HandleMessage, and both end in Close. OnFinalMessage then removes the handle
 * and deletes the object, so the pointer is dead once ShowModal returns.
 */
#include "client/ui/message_dlg.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "client/kit/builder.h"
#include "client/kit/control.h"

namespace lanterna {
namespace {

// Handles of the open dialogs, oldest first (UI thread only).
std::vector<HWND>& OpenDialogs() {
  // The list is a function-local static, so it exists from its first use. OnCreate adds to it,
  // OnFinalMessage removes from it and Topmost reads its last entry.
  static std::vector<HWND> handles;
  return handles;
}

int RunDialog(HWND owner, int mode, WideString text) {
  CMessage* dialog = CMessage::Open(owner, mode, std::move(text));
  // Open has already printed the text to stderr, so a skin that fails to load still answers as a
  // dismissal.
  if (dialog == nullptr)
    return kMessageDismissed;
  return dialog->ShowModal();  // the dialog deletes itself when its window is gone
}

}  // namespace

CMessage::CMessage(HWND owner, int mode, WideString text)
    : owner_(owner), mode_(mode), text_(std::move(text)), timeout_(kTimerId, kTimeoutSeconds) {}

CMessage* CMessage::Open(HWND owner, int mode, WideString text) {
  // The text is converted before the move below because a failed Create deletes the object, and
  // its copy of the text can no longer be read.
  const std::string utf8 = WideToUtf8(text);
  auto* dialog = new CMessage(owner, mode, std::move(text));
  // A window that could not be built has deleted its object already.
  if (dialog->Create(dialog->owner_, "msgframe", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW) ==
      0) {
    std::fprintf(stderr, "%s\n", utf8.c_str());
    return nullptr;
  }
  dialog->CenterWindow();
  return dialog;
}

LRESULT CMessage::OnCreate() {
  ModifyStyle(WS_CAPTION, WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  pm_.Init(this);
  CDialogBuilder builder;
  CControlUI* root =
      builder.Create(mode_ == kPrompt ? "PromptDlg.xml" : "MessageDlg.xml", nullptr, &pm_);
  if (!pm_.AttachDialog(root)) {
    std::fprintf(stderr, "message dialog: %s\n", builder.GetError().c_str());
    // Returning -1 from WM_CREATE makes the window's creation fail, so Create in Open returns 0.
    return -1;
  }
  pm_.AddNotifier(this);
  // The handle is registered only after the skin attached, so a window that failed is never in the
  // list.
  OpenDialogs().push_back(GetHWND());
  if (CControlUI* output = pm_.FindControl("Output"))
    output->SetText(WideStringView(text_));
  timeout_.Start(*this);
  return 0;
}

LRESULT CMessage::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      return OnCreate();
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        Close(kMessageConfirmed);  // Escape confirms, as the confirm button does
        return 0;
      }
      break;
    default:
      break;
  }
  // The timeout sees every message that Escape handling did not take, before the paint manager
  // does, and is handed kMessageDismissed as the answer it closes with.
  if (timeout_.HandleMessage(*this, msg, wParam, kMessageDismissed))
    return 0;
  LRESULT result = 0;
  if (pm_.MessageHandler(msg, wParam, lParam, result))
    return result;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

void CMessage::Notify(TNotifyUI& msg) {
  if (!msg.Is("click"))
    return;
  if (msg.IsSender("closebtn") || msg.IsSender("cancel_btn")) {
    Close(kMessageDismissed);
  } else if (msg.IsSender("confirm_btn")) {
    Close(kMessageConfirmed);
  }
}

void CMessage::OnFinalMessage(HWND hwnd) {
  std::erase(OpenDialogs(), hwnd);
  delete this;
}

CMessage* CMessage::Topmost() {
  const auto& handles = OpenDialogs();
  return handles.empty() ? nullptr : dynamic_cast<CMessage*>(FromHandle(handles.back()));
}

int ShowMessageDlg(HWND owner, std::string_view utf8) {
  return RunDialog(owner, CMessage::kMessage, Utf8ToWide(utf8));
}
int ShowMessageDlg(HWND owner, WideStringView text) {
  return RunDialog(owner, CMessage::kMessage, WideString(text));
}
int ShowPromptDlg(HWND owner, std::string_view utf8) {
  return RunDialog(owner, CMessage::kPrompt, Utf8ToWide(utf8));
}
int ShowPromptDlg(HWND owner, WideStringView text) {
  return RunDialog(owner, CMessage::kPrompt, WideString(text));
}

}  // namespace lanterna
