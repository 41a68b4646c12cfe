// CNetDiskFrame ("NetDiskDlg.xml"): the store's net-disk page (netdiskUrl) for
// one order file handed out as a cloud-storage share. The page reads the link
// and the activation code from "NetDisk" and offers three actions, each ending
// the frame: copy the link to the clipboard, open it in the browser, or show
// link and code in the user's text editor (a text file private to the user in
// the user's temporary folder). Result 1 when the action succeeded.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "client/frames/web_frame.h"
#include "client/service/order_list.h"
#include "client/web/script_object.h"

namespace lanterna {

inline constexpr char kNetDiskFrameTitle[] = "netdiskframe";
inline constexpr char kNetDiskBackground[] = "#FFFFFF";
inline constexpr char kBadNetDiskFileText[] = "文件信息存在错误，请通过公众号联系客服！";
inline constexpr char kLinkCopiedText[] = "下载地址信息已复制到剪贴板！";
inline constexpr char kCopyFailedText[] = "复制下载地址信息到剪贴板时发生错误！";
inline constexpr char kNoTempFolderText[] = "获取临时目录失败，请检查您的权限！";
inline constexpr char kTempFileFailedText[] = "创建临时文件失败，请检查您的权限！";
inline constexpr char kOpenFileFailedText[] = "打开文件失败，请检查您的权限或者杀毒软件！";

// How the actions reach the desktop (the platform's by default; tests record).
struct NetDiskActions {
  std::function<bool(std::string_view utf8)> copy;             // the clipboard
  std::function<bool(std::string_view utf8)> openLink;         // the browser
  std::function<bool(const std::filesystem::path&)> openText;  // the text editor
  std::function<std::filesystem::path()> tempFolder;           // empty: none
};
NetDiskActions DefaultNetDiskActions();

// The text "Show" writes: the link block, and the code block when there is a code.
std::string NetDiskFileText(const OrderFile& file);

class CNetDiskFrame : public CWebFrame {
 public:
  static constexpr UINT kCopyMessage = 0x423;
  static constexpr UINT kOpenMessage = 0x424;
  static constexpr UINT kShowMessage = 0x425;

  // url: netdiskUrl; fileText: the order file as JSON (ANSI code page).
  CNetDiskFrame(std::string url, std::string fileText,
                NetDiskActions actions = DefaultNetDiskActions());

  const OrderFile& File() const { return file_; }
  // The text file "Show" wrote last (empty before).
  const std::filesystem::path& ShownFile() const { return shownFile_; }

 protected:
  std::string_view GetWindowClassName() const override { return "NetDiskDlg"; }
  std::string GetSkinFile() override { return "NetDiskDlg.xml"; }
  // The page for a share with a link; otherwise the message and a close with 0.
  void LoadContent(CWkeWebkitUI& web) override;
  // "WkeEngine", "NetDisk" (a copy of the file text), "WkeGlobal".
  void PublishObjects(CWkeWebkitUI& web, const wkeWChar* url) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

 private:
  void CopyLink();
  void OpenLink();
  void ShowInEditor();

  std::string url_;
  std::string fileText_;
  OrderFile file_;
  NetDiskActions actions_;
  std::filesystem::path shownFile_;
};

// Runs the frame modally over `owner` with the application's netdiskUrl; its
// result (1 when the chosen action succeeded). 0 without an application object.
int OpenNetDiskFrame(HWND owner, std::string_view fileText);

// The properties of "NetDisk", registered with the bridge by the frame.
const ScriptKindTable& NetDiskObjectTable();

}  // namespace lanterna
