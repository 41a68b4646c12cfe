// CFrameWnd: the client's main window ("Lanterna3.0", skin "ReleaseDlg.xml").
// Start-up creates it after the loading sequence and runs it modally; when it
// is destroyed the client shuts down. This part holds the window's frame: the
// title-bar buttons, the exit prompt, hiding instead of closing (noClose), the
// wake from a second start and the tab pages; the store view, the tray icon and
// the download list are added to it by their own parts.
#pragma once

#include <string_view>

#include "client/kit/window_impl_base.h"
#include "client/web/wke_callback.h"

namespace lanterna {

class CTabLayoutUI;
class CWkeWebkitUI;

inline constexpr char kMainWindowTitle[] = "Lanterna3.0";
inline constexpr char kExitQuestion[] = "您确定退出程序吗 ？";

class CFrameWnd : public WindowImplBase, public IWkeCallback {
 public:
  static constexpr UINT kPollTimer = 1;     // 500 ms, the download list's polling
  static constexpr UINT kRestoreTimer = 2;  // 100 ms one shot of the bring-to-front step
  static constexpr WPARAM kMaximizeByCaption = SC_MAXIMIZE_CAPTION;  // 0xF032

  CFrameWnd();
  ~CFrameWnd() override;

  // Creates the window with its title, visible, at the skin's size, no parent.
  HWND CreateMainWindow();

  // Minimises the window and restores it 100 ms later with a flash, so that it
  // comes to the front. A hidden window is shown first.
  void BringToFront();

  // Asks kExitQuestion with the prompt dialog and destroys the window on 6.
  // Returns whether the window was destroyed.
  bool ConfirmAndExit();

  // Hides the window or asks to quit, as the close button does.
  void OnCloseButton();

  // Loads the loading page (background "#202126") into the store view; it moves
  // on to url (ANSI code page) 500 ms later.
  void Navigate(const std::string& url);
  CWkeWebkitUI* StoreView() const { return webkit_; }

  // Clicks on "closebtn" and "minbtn" are taken here, before virtual windows
  // see them; everything else goes through the kit's dispatch.
  void Notify(TNotifyUI& msg) override;

 protected:
  std::string_view GetWindowClassName() const override { return "BrowserDlg"; }
  std::string GetSkinFile() override { return "ReleaseDlg.xml"; }
  void InitWindow() override;
  // "WkeWebkit": the store view, reporting to this window.
  CControlUI* CreateControl(std::string_view className) override;
  // The store view follows its pages' navigations.
  bool OnNavigation(CWkeWebkitUI*, wkeNavigationType, const wkeWChar*) override { return true; }
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  void OnClick(TNotifyUI& msg) override;
  // Start-up owns and deletes the object after the modal run.
  void OnFinalMessage(HWND) override {}

 private:
  LRESULT OnSysCommand(WPARAM command, bool& handled);
  void SelectRightPage(WPARAM page);

  CTabLayoutUI* rightTabs_ = nullptr;
  CWkeWebkitUI* webkit_ = nullptr;
};

// The process-wide main window; null while it does not exist.
CFrameWnd* MainFrame();

}  // namespace lanterna
