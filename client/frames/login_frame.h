// CLoginFrame: the window in which the user signs in ("LoginDlg.xml"), a modal
// frame over the main window showing the store's login page (loginUrl) through
// the loading page. Its page gets the object "Login" (the page hands the
// sign-in result to the client and opens the user agreement) and "WkeGlobal";
// the page's title becomes the window's text. The page ends the frame with
// WkeGlobal.CloseFrame({status: 1}) once signed in: the frame's result 1 means
// success, anything else (close button, Escape: 0) failure.
#pragma once

#include <string>
#include <string_view>

#include "client/frames/web_frame.h"
#include "client/web/script_object.h"

namespace lanterna {

inline constexpr char kLoginFrameTitle[] = "loginframe";
inline constexpr char kLoginBackground[] = "#202126";
// The text the "Login" object holds, and its "Name".
inline constexpr char kLoginObjectName[] = "LoginFrame";
// The frame's private message: opens the user agreement over the frame; answered 0.
inline constexpr UINT kOpenLicenseMessage = 0x422;
// The window icon, from the skin pack.
inline constexpr char kLoginIcon[] = "Icon/Lanterna.png";

class CLoginFrame : public CWebFrame {
 public:
  // url: the login page's address (ANSI code page), loginUrl of the application.
  explicit CLoginFrame(std::string url) : url_(std::move(url)) {}

 protected:
  std::string_view GetWindowClassName() const override { return "LoginDlg"; }
  std::string GetSkinFile() override { return "LoginDlg.xml"; }
  void PrepareWindow() override;
  void LoadContent(CWkeWebkitUI& web) override;
  // "WkeEngine", "Login", "WkeGlobal".
  void PublishObjects(CWkeWebkitUI& web, const wkeWChar* url) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  // The page's title becomes the window's text.
  void OnTitleChanged(CWkeWebkitUI* web, const wkeWChar* title) override;

 private:
  std::string url_;
};

// Runs the login frame modally over `owner` ("loginframe") on loginUrl of the
// application object; its result (1 signed in). 0 without an application object.
int OpenLoginFrame(HWND owner);

// The properties of "Login" ("Name", "OpenLicense", "SyncMember"); writes are
// not handled. Registered with the bridge by the login frame.
const ScriptKindTable& LoginObjectTable();

}  // namespace lanterna
