// CFrameWnd: the client's main window ("Lanterna3.0", skin "ReleaseDlg.xml").
// Start-up creates it after the loading sequence and runs it modally; when it
// is destroyed the client shuts down. It holds the window's frame (the
// title-bar buttons, the exit prompt, hiding instead of closing (noClose), the
// wake from a second start, the tab pages), the store view with the objects it
// publishes into the store's pages, and the functions those pages call
// ("SetUI", "SetCallback", "PayCenter", "PayOrder", the login flow). The tray
// icon and the download list are added to it by their own parts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/download/game_download.h"
#include "client/kit/tray_icon.h"
#include "client/kit/window_impl_base.h"
#include "client/web/store_host.h"
#include "client/web/wke_callback.h"

namespace lanterna {

class CControlUI;
class CGifAnimUI;
class CTabLayoutUI;
class CWkeWebkitUI;

inline constexpr char kMainWindowTitle[] = "Lanterna3.0";
inline constexpr char kExitQuestion[] = "您确定退出程序吗 ？";
inline constexpr char kSupportCopied[] = "系统信息已复制到剪切板中，请在客服对话中粘贴即可!";

// The support text the tenth click on "ClientVer" puts on the clipboard:
// "用户数据：", the hardware text, the device identifier, the sign-in token, the
// system description and the log file, each ended by CR LF.
std::string BuildSupportText();

// The loading dialog of one service call ({"method":n}) over a parent: 1 when
// the call's answer is stored. Start-up gives the main window the client's
// loading dialog; without one every call answers 0.
using LoadingRunner = int (*)(std::string_view argument, HWND parent);
void SetLoadingRunner(LoadingRunner runner);

// The page functions the main window binds (every page of every view sees
// them; they answer only the store's own pages).
jsValue SetUI(jsExecState es);
jsValue SetCallback(jsExecState es);
jsValue PayCenter(jsExecState es);
jsValue PayOrder(jsExecState es);

class CFrameWnd : public WindowImplBase, public IWkeCallback, public IStoreHost {
 public:
  static constexpr UINT kPollTimer = 1;     // 500 ms, the download list's polling
  static constexpr UINT kRestoreTimer = 2;  // 100 ms one shot of the bring-to-front step
  static constexpr WPARAM kMaximizeByCaption = SC_MAXIMIZE_CAPTION;  // 0xF032
  static constexpr UINT kTrayOpen = 1;                               // tray menu "打开窗口"
  static constexpr UINT kTrayExit = 2;                               // tray menu "退出程序"
  static constexpr int kSupportClicks = 10;  // "ClientVer" clicks that copy the support text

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

  // The tray icon (created when the window is initialised, removed with it).
  CTrayIcon& GetTray() { return tray_; }
  // Whether a tray host shows the icon. Without one, hiding the window "to the
  // tray" would lose it: noClose then minimises it to the task bar instead.
  virtual bool HasTrayHost() const { return CTrayIcon::HostPresent(); }
  // "Advice" and "ToOpenDir" open their address or folder with the desktop's
  // default application (only web addresses and the client's own folders); a
  // refusal is logged, the user is told nothing.
  virtual bool OpenInShell(const std::string& utf8);

  // Loads the loading page (background "#202126") into the store view; it moves
  // on to url (ANSI code page) 500 ms later.
  void Navigate(const std::string& url);
  CWkeWebkitUI* StoreView() const { return webkit_; }
  CGameDownload* Downloads() const { return downloads_.get(); }

  // Clicks on "closebtn" and "minbtn" are taken here, before virtual windows
  // see them; everything else goes through the kit's dispatch.
  void Notify(TNotifyUI& msg) override;

  // "SetUI": sets attributes of one of the window's controls of the six plain
  // classes; false for any other control. Stops the title bar's "Loading"
  // animation once the page has hidden it.
  bool SetControlAttributes(std::string_view name,
                            const std::vector<std::pair<std::string, std::string>>& items);
  // The login flow (UserLogin): needs both page callbacks "OnLoginSuccess" and
  // "OnLoginFailed"; tells the page how the sign-in went.
  void RunLoginFlow();
  // "PayCenter" (center) and "PayOrder": the pay frame for an entry, or the
  // pay-for frame for an order, over this window; its result (1 paid).
  virtual int RunPayFrame(bool center, const std::string& text);

  // IStoreHost
  HWND StoreWindow() const override { return GetHWND(); }
  int OpenWebDialog(HWND owner, const std::string& optionsText) override;
  int RunLoading(int method) override;
  // "ChoiceFiles": the order files chooser over this window; true when a file was handed over.
  bool OpenOrderFiles(const std::string& orderText) override;
  // "NetDisk": the net-disk frame over this window; true when its action succeeded.
  bool OpenNetDisk(const std::string& fileText) override;
  bool CanSignIn() const override { return true; }

 protected:
  std::string_view GetWindowClassName() const override { return "BrowserDlg"; }
  std::string GetSkinFile() override { return "ReleaseDlg.xml"; }
  void InitWindow() override;
  // "WkeWebkit": the store view, reporting to this window.
  CControlUI* CreateControl(std::string_view className) override;
  // The store view follows its pages' navigations; a page's new window opens in it.
  bool OnNavigation(CWkeWebkitUI*, wkeNavigationType, const wkeWChar*) override { return true; }
  wkeWebView OnCreateView(CWkeWebkitUI* web, const wkeNewViewInfo* info) override;
  // Publishes "WkeEngine", "Lanterna" and "WkeGlobal" into the store's pages.
  void OnUrlChanged(CWkeWebkitUI* web, const wkeWChar* url) override;
  std::optional<std::u16string> OnCallNative(CWkeWebkitUI*, const wkeWChar*, const wkeWChar*,
                                             void*) override {
    return std::u16string();
  }
  // Page alerts with the message dialog, owned by this window.
  void OnAlertBox(CWkeWebkitUI* web, const wkeWChar* message) override;
  // The login frame over this window; its result (1 signed in).
  virtual int RunLoginFrame();
  // OpenOptions: the options dialog, modal over this window.
  virtual void OpenOptionsDialog();
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  void OnClick(TNotifyUI& msg) override;
  // Start-up owns and deletes the object after the modal run.
  void OnFinalMessage(HWND) override {}

 private:
  LRESULT OnSysCommand(WPARAM command, bool& handled);
  void SelectRightPage(WPARAM page);
  // frame_wnd_shell.cpp: the menu, the options dialog, the tray, the support text.
  void CreateTray();
  void HideToTray();  // noClose: hidden, or minimised when no tray host runs
  void OpenMainMenu(CControlUI* anchor);
  void CountClientVerClick();
  void OnTrayCommand(WPARAM id);
  void NavigateTo(const std::string& url);  // a side button: the page, then page 0

  // The download list ("DownloadFrame"); exists while the window does.
  std::unique_ptr<CGameDownload> downloads_;
  CTabLayoutUI* rightTabs_ = nullptr;
  CWkeWebkitUI* webkit_ = nullptr;
  CGifAnimUI* loading_ = nullptr;
  CTrayIcon tray_;
  int clientVerClicks_ = 0;
};

// The process-wide main window; null while it does not exist.
CFrameWnd* MainFrame();

}  // namespace lanterna
