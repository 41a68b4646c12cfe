// CLicenseFrame: the store's user agreement ("LicenseDlg.xml"), a modal frame
// over the main window (or the login frame) showing the UI host's "/license/"
// page through the loading page. Its pages get "WkeGlobal" but no "Lanterna";
// their alerts show as system message boxes.
#pragma once

#include <string>
#include <string_view>

#include "client/frames/web_frame.h"

namespace lanterna {

inline constexpr char kLicenseFrameTitle[] = "loginframe";
inline constexpr char kLicenseBackground[] = "#202126";

class CLicenseFrame : public CWebFrame {
 public:
  // url: the agreement's address (ANSI code page), licenseUrl of the application.
  explicit CLicenseFrame(std::string url) : url_(std::move(url)) {}

 protected:
  std::string_view GetWindowClassName() const override { return "LoginDlg"; }
  std::string GetSkinFile() override { return "LicenseDlg.xml"; }
  void LoadContent(CWkeWebkitUI& web) override;
  // A system message box with the text as caption and message.
  void ShowAlert(std::u16string_view text) override;

 private:
  std::string url_;
};

// Runs the agreement modally over `owner` ("loginframe"), showing licenseUrl of
// the application object. Returns the frame's result (not used by the callers);
// 0 without an application object.
int OpenLicenseFrame(HWND owner);

}  // namespace lanterna
