// The main window's title bar and side: the main menu, the options dialog, the
// tray icon and the support text of the "ClientVer" button.
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "client/app/app_context.h"
#include "client/app/options.h"
#include "client/device/describe_system.h"
#include "client/kit/containers.h"
#include "client/kit/paint_manager.h"
#include "client/platform/log.h"
#include "client/platform/shell.h"
#include "client/platform/text.h"
#include "client/ui/frame_messages.h"
#include "client/ui/frame_wnd.h"
#include "client/ui/menu_dlg.h"
#include "client/ui/message_dlg.h"
#include "client/ui/option_dlg.h"

namespace lanterna {
namespace fs = std::filesystem;
namespace {

constexpr char kTrayTip[] = "Lanterna3";
constexpr char kTrayIconResource[] = "Icon/Lanterna.png";

// The tray host reads the icon from a file: the skin's icon is copied into the
// user's cache folder (rewritten only when it changed).
fs::path TrayIconFile() {
  const auto image = CPaintManagerUI::LoadResource(kTrayIconResource);
  if (!image)
    return {};
  const fs::path file = fs::path(g_get_user_cache_dir()) / "Lanterna3" / "tray-icon.png";
  std::error_code ec;
  if (ReadWholeFile(file) == *image)
    return file;
  fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(image->data(), static_cast<std::streamsize>(image->size()));
  return out.good() ? file : fs::path();
}

}  // namespace

std::string BuildSupportText() {
  std::string text = "用户数据：\r\n";
  if (const AppContext* app = App()) {
    const ClientInfo& client = *app->client;
    text += client.hardware + "\r\n";
    text += client.hwid + "\r\n";
    text += client.openid + "\r\n";
  } else {
    text += "\r\n\r\n\r\n";
  }
  text += WideToAnsi(DescribeSystem()) + "\r\n";
  text += "日志文件：" + DefaultLogFile().string() + "\r\n";
  return text;
}

void CFrameWnd::CreateTray() {
  if (!IsWindow())
    return;
  if (!tray_.Create(GetHWND(), TrayIcon, "lanterna3", TrayIconFile(), kTrayTip))
    return;
  tray_.SetMenu({{kTrayOpen, "打开窗口"}, {0, ""}, {kTrayExit, "退出程序"}});
}

bool CFrameWnd::OpenInShell(const std::string& utf8) {
  // The buttons that open addresses and folders report nothing to the user.
  if (ShellOpen(utf8))
    return true;
  LogWarning("the shell refused to open an address or folder of the main window");
  return false;
}

void CFrameWnd::HideToTray() {
  if (tray_.IsCreated() && HasTrayHost()) {
    ShowWindow(false);  // the tray icon brings it back
  } else {
    // No tray shows the icon: the task bar keeps the window reachable.
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  }
}

void CFrameWnd::OnTrayCommand(WPARAM id) {
  if (id == kTrayOpen) {
    ShowWindow(true);
    BringToFront();
  } else if (id == kTrayExit) {
    ConfirmAndExit();
  }
}

void CFrameWnd::OpenMainMenu(CControlUI* anchor) {
  CMenuDlg::Open(GetHWND(), anchor);
}

void CFrameWnd::OpenOptionsDialog() {
  RunOptionDialog(GetHWND());
}

void CFrameWnd::NavigateTo(const std::string& url) {
  if (rightTabs_ == nullptr)
    return;
  Navigate(url);
  SelectRightPage(0);
}

void CFrameWnd::CountClientVerClick() {
  if (++clientVerClicks_ < kSupportClicks)
    return;
  clientVerClicks_ = 0;
  // The message shows either way; a failed copy is in the log.
  if (!CopyToClipboard(BuildSupportText()))
    LogWarning("the support text could not be put on the clipboard");
  ShowMessageDlg(GetHWND(), std::string_view(kSupportCopied));
}

}  // namespace lanterna
