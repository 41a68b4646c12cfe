// The client's own message and prompt dialog. A small modal window drawn from
// "MessageDlg.xml" (one button) or "PromptDlg.xml" (confirm and cancel). It
// answers 6 when confirmed (the confirm button or Escape) and 7 otherwise (the
// close or cancel button, or when it closes itself after 30 whole seconds).
// UI thread only.
#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "client/kit/notify.h"
#include "client/kit/paint_manager.h"
#include "client/kit/window.h"
#include "client/platform/text.h"
#include "client/ui/dialog_timeout.h"

namespace lanterna {

inline constexpr int kMessageConfirmed = IDYES;  // 6
inline constexpr int kMessageDismissed = IDNO;   // 7

class CMessage : public CWindowWnd, public INotifyUI {
 public:
  enum Mode { kMessage = 0, kPrompt = 1 };
  static constexpr UINT kTimerId = 1287;
  static constexpr int kTimeoutSeconds = 30;

  // The construction time (kit clock) starts the 30 seconds.
  CMessage(HWND owner, int mode, WideString text);

  // Creates a dialog and its window ("msgframe", popup, tool window) over
  // `owner`, centred on it (on the screen without one), not yet shown. Null when
  // the skin cannot be built (the text then goes to stderr).
  static CMessage* Open(HWND owner, int mode, WideString text);

  void Notify(TNotifyUI& msg) override;
  CPaintManagerUI& GetPaintManagerUI() { return pm_; }
  int GetMode() const { return mode_; }
  const WideString& GetText() const { return text_; }

  // The most recently opened dialog whose window still exists (null when none),
  // for automation and tests that answer a dialog they did not open themselves.
  static CMessage* Topmost();

 protected:
  std::string_view GetWindowClassName() const override { return "UIPayView"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hwnd) override;

 private:
  LRESULT OnCreate();

  CPaintManagerUI pm_;
  HWND owner_ = 0;
  int mode_ = kMessage;
  WideString text_;
  DialogTimeout timeout_;  // started at construction
};

// Show the dialog modally over `owner` (0: none) and return 6 or 7. The object
// deletes itself when its window is gone. When the skin cannot be built the
// text goes to stderr and the answer is 7.
int ShowMessageDlg(HWND owner, std::string_view utf8);
int ShowMessageDlg(HWND owner, WideStringView text);
int ShowPromptDlg(HWND owner, std::string_view utf8);
int ShowPromptDlg(HWND owner, WideStringView text);

}  // namespace lanterna
