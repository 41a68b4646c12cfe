/*
 * Implements the settings dialog and the file-system helpers it uses to judge a chosen download
 * folder. OnSkinAttached fills the controls from the shared client settings. "ChoiceDir" accepts a
 * picked folder only if it exists, fits kMaxPathChars and lies on a local mount, and then
 * refreshes the free-space label. "Apply" stores the flags, writes any checked shortcut and
 * autostart entries and the options file, then closes with 1. Mount type and free space come
 * through the OptionDlgPlaces callbacks, which default to MountTypeOf (reading
 * /proc/self/mountinfo) and FreeBytesForUser (statvfs).
 */
#include "client/ui/option_dlg.h"

#include <gtk/gtk.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "client/app/app_context.h"
#include "client/app/options.h"
#include "client/kit/button.h"
#include "client/kit/control.h"
#include "client/kit/folder_picker.h"
#include "client/platform/log.h"
#include "client/platform/shell.h"
#include "client/platform/shell_integration.h"
#include "client/platform/text.h"
#include "client/ui/message_dlg.h"

namespace lanterna {
namespace fs = std::filesystem;
namespace {

// This handle slot is handed to every CSkinPopup base and read by Current().
HWND g_current = 0;

// Kernel file systems whose data lives on another machine.
constexpr std::array<std::string_view, 14> kNetworkTypes = {
    "nfs", "nfs4", "cifs", "smb3",   "smbfs", "9p",    "ncpfs",
    "ncp", "afs",  "ceph", "lustre", "coda",  "sshfs", "glusterfs"};

// FUSE file systems that keep their data on this machine.
constexpr std::array<std::string_view, 12> kLocalFuseTypes = {
    "ntfs-3g", "ntfs",     "exfat",    "bindfs",         "encfs",      "gocryptfs",
    "cryfs",   "securefs", "mergerfs", "fuse-overlayfs", "squashfuse", "portal"};

// /proc/self/mountinfo writes space, tab, newline and backslash as \ooo.
std::string UnescapeMountField(std::string_view field) {
  std::string out;
  // For example, "/mnt/my\040disk" becomes "/mnt/my disk": the octal digits 0, 4, 0 give 0*64 +
  // 4*8 + 0 = 32, a space. A backslash that is not followed by three octal digits is copied as it
  // stands.
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.size() == 3 &&
          std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out.push_back(
            static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

// Whether `mountPoint` is `path` or one of its parent folders.
bool Holds(const fs::path& mountPoint, const fs::path& path) {
  auto m = mountPoint.begin();
  auto p = path.begin();
  // Whole components are compared, so "/home" holds "/home/u" but not "/homework", and "/" holds
  // every absolute path. A mount point deeper than the path fails at p == path.end().
  for (; m != mountPoint.end(); ++m, ++p) {
    if (m->empty())
      continue;  // a trailing separator
    if (p == path.end() || *m != *p)
      return false;
  }
  return true;
}

bool IsChecked(COptionUI* option) {
  return option != nullptr && option->IsSelected();
}

}  // namespace

bool IsNetworkFileSystem(std::string_view mountType) {
  if (mountType == "fuse")
    return true;  // a FUSE mount that does not name itself
  // The subtype decides. "fuse.ntfs-3g" is local, while "fuse.sshfs" and any subtype missing from
  // kLocalFuseTypes, such as "fuse.rclone", count as network. "fuseblk" matches neither the prefix
  // nor either list, so it is local.
  if (mountType.starts_with("fuse.")) {
    const std::string_view sub = mountType.substr(5);
    return std::find(kLocalFuseTypes.begin(), kLocalFuseTypes.end(), sub) == kLocalFuseTypes.end();
  }
  return std::find(kNetworkTypes.begin(), kNetworkTypes.end(), mountType) != kNetworkTypes.end();
}

std::string MountTypeOf(const fs::path& folder) {
  std::error_code ec;
  // Links are resolved first so the comparison uses the real location. A missing folder ends here
  // with an empty type.
  const fs::path path = fs::canonical(folder, ec);
  if (ec)
    return {};
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  std::string type;
  size_t bestLength = 0;
  while (std::getline(mounts, line)) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint, options, field;
    if (!(fields >> id >> parent >> device >> root >> mountPoint >> options))
      continue;
    // Skips the optional fields up to the "-" separator. A line that ends without one is ignored
    // by the check below.
    while (fields >> field && field != "-") {
    }
    std::string fsType;
    if (field != "-" || !(fields >> fsType))
      continue;
    const fs::path point(UnescapeMountField(mountPoint));
    // For example, for /home/u/dl with mounts "/" (length 1) and "/home" (length 5), "/home" wins.
    // If mountinfo cannot be opened, no line is read and the type stays empty.
    const size_t length = point.native().size();
    // The deepest mount wins; of equal ones the later (mounted over the earlier).
    if (Holds(point, path) && length >= bestLength) {
      bestLength = length;
      type = UnescapeMountField(fsType);
    }
  }
  return type;
}

std::optional<std::uint64_t> FreeBytesForUser(const fs::path& folder) {
  struct statvfs info {};
  if (folder.empty() || ::statvfs(folder.c_str(), &info) != 0)
    return std::nullopt;
  // f_bavail counts only the blocks left to an unprivileged user, so space reserved for root is
  // not included. An empty path or a failing statvfs gives no value.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::string FreeSpaceText(std::uint64_t freeBytes) {
  char text[64];
  // Shifting by 30 divides by 2^30 and drops the remainder, so 5.9 GiB shows as 5 and one byte
  // short of 1 GiB shows as 0.
  std::snprintf(text, sizeof text, "剩余: %llu GB",
                static_cast<unsigned long long>(freeBytes >> 30));
  return text;
}

COptionDlg::COptionDlg(HWND owner, OptionDlgPlaces places)
    : CSkinPopup("OptionDlg.xml", "options dialog", g_current),
      owner_(owner),
      places_(std::move(places)) {}

COptionDlg* COptionDlg::Open(HWND owner, OptionDlgPlaces places) {
  auto* dialog = new COptionDlg(owner, std::move(places));
  // A window that could not be built has deleted its object already.
  if (dialog->Create(owner, "optionframe", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW) == 0)
    return nullptr;
  dialog->CenterWindow();
  return dialog;
}

COptionDlg* COptionDlg::Current() {
  return CurrentOf<COptionDlg>(g_current);
}

int RunOptionDialog(HWND owner, OptionDlgPlaces places) {
  COptionDlg* dialog = COptionDlg::Open(owner, std::move(places));
  // Without a window there is nothing to run, so the answer is 0, the same as a cancel.
  return dialog != nullptr ? dialog->ShowModal() : 0;
}

COptionUI* COptionDlg::FindOption(std::string_view name) {
  // Returns null both when no control has that name and when the control is not an option. Every
  // caller checks for null.
  return dynamic_cast<COptionUI*>(pm_.FindControl(name));
}

LRESULT COptionDlg::OnSkinAttached() {
  saveDir_ = pm_.FindControl("SaveDir");
  diskSpace_ = pm_.FindControl("DiskSpace");
  // A long folder is cut at its start: the folder's own name stays in view.
  if (saveDir_ != nullptr && GTK_IS_LABEL(saveDir_->GetWidget()))
    gtk_label_set_ellipsize(GTK_LABEL(saveDir_->GetWidget()), PANGO_ELLIPSIZE_START);
  const AppContext* app = App();
  // Without an application context the controls keep the text and states the skin gave them.
  if (app == nullptr)
    return 0;
  const ClientInfo& client = *app->client;
  if (saveDir_ != nullptr) {
    saveDir_->SetText(WideStringView(client.downloadDir));
    // The folder is read back from the control, so the free space shown belongs to the folder as
    // displayed.
    ShowFreeSpace(saveDir_->GetText());
  }
  // Exactly one of the two close-behaviour options is selected from noClose. Apply reads only
  // ToClose back.
  if (COptionUI* option = FindOption(client.noClose ? "NoClose" : "ToClose"))
    option->Selected(true, false);
  if (COptionUI* option = FindOption("CreateIco"))
    option->Selected(client.desktop, false);
  if (COptionUI* option = FindOption("AutoRun"))
    option->Selected(client.autoRun, false);
  return 0;
}

void COptionDlg::ShowFreeSpace(const std::string& folder) {
  // Any missing piece leaves the label as it was, such as the skin's placeholder when the size is
  // unknown.
  if (folder.empty() || diskSpace_ == nullptr || !places_.freeBytes)
    return;
  if (const auto bytes = places_.freeBytes(fs::path(folder)))
    diskSpace_->SetText(FreeSpaceText(*bytes));
}

void COptionDlg::ChooseFolder() {
  const std::string current = saveDir_ != nullptr ? saveDir_->GetText() : std::string();
  const auto picked = BrowseForFolder(0, kChooseFolderTitle, fs::path(current));
  // A cancelled picker changes nothing.
  if (!picked)
    return;
  std::error_code ec;
  const std::string text = picked->string();
  // A path longer than the settings keep would name another folder once cut.
  const bool usable =
      text.size() > 2 && Utf8ToWide(text).size() <= kMaxPathChars && fs::is_directory(*picked, ec);
  if (!usable) {
    ShowMessageDlg(GetHWND(), std::string_view(kFolderMissing));
    return;
  }
  // Without a mountType callback the folder is rejected as not local. An empty (unknown) type is
  // not a network type, so it passes.
  if (!places_.mountType || IsNetworkFileSystem(places_.mountType(*picked))) {
    ShowMessageDlg(GetHWND(), std::string_view(kFolderNotLocal));
    return;
  }
  if (saveDir_ != nullptr)
    saveDir_->SetText(text);
  ShowFreeSpace(text);
}

void COptionDlg::Apply() {
  AppContext* app = App();
  if (app == nullptr)
    return;
  ClientInfo& client = *app->client;
  const SettingsPlaces& places = places_.settings;
  if (COptionUI* toClose = FindOption("ToClose"))
    client.noClose = !toClose->IsSelected();
  if (COptionUI* desktop = FindOption("CreateIco")) {
    // An entry is written only when its box is checked, and clearing a box removes no file. A
    // failed write is only logged, and the flag still follows the box.
    if (IsChecked(desktop) && !WriteDesktopShortcut(places.desktopDir, places.installedExe))
      LogWarning("the desktop shortcut could not be written");
    client.desktop = IsChecked(desktop);
  }
  if (COptionUI* autoRun = FindOption("AutoRun")) {
    if (IsChecked(autoRun) && !WriteAutorunEntry(places.autostartDir, places.installedExe))
      LogWarning("the autostart entry could not be written");
    client.autoRun = IsChecked(autoRun);
  }
  const std::string folder = saveDir_ != nullptr ? saveDir_->GetText() : std::string();
  // With no folder, the flags set above stay applied in memory, but neither downloadDir nor the
  // options file changes.
  if (folder.empty())
    return;
  WideString dir = Utf8ToWide(folder);
  // The folder is cut to kMaxPathChars wide characters, the most the settings keep.
  if (dir.size() > kMaxPathChars)
    dir.resize(kMaxPathChars);
  client.downloadDir = dir;
  // The folder is handed to the shell helpers before the file is written, so this run uses it even
  // if the write fails.
  SetShellDownloadDir(fs::path(WideToUtf8(dir)));

  Options options;
  options.code = 200;
  options.SaveDir = WideToAnsi(dir);
  // The order name is no setting of this dialog: it stays as the file had it.
  options.OrderName = app->options.OrderName;
  options.NoClose = client.noClose;
  options.Desktop = client.desktop;
  options.AutoRun = client.autoRun;
  // The in-memory options are replaced only when the file was written.
  if (WriteOptionsFile(places.optionFile, options))
    app->options = options;
}

void COptionDlg::Notify(TNotifyUI& msg) {
  if (!msg.Is("click"))
    return;
  if (msg.IsSender("closebtn") || msg.IsSender("Cancal")) {
    // 0 is the answer RunOptionDialog reports for a close without applying.
    Close(0);
  } else if (msg.IsSender("ChoiceDir")) {
    ChooseFolder();
  } else if (msg.IsSender("OpenSpace")) {
    const std::string folder = saveDir_ != nullptr ? saveDir_->GetText() : std::string();
    // When SaveDir is empty, the working directory is opened instead. If current_path fails, an
    // empty path is passed to ShellOpen.
    std::error_code ec;
    // Best effort, as the dialog reports nothing here; a refusal is in the log.
    if (!ShellOpen(folder.empty() ? fs::current_path(ec).string() : folder))
      LogWarning("the download folder could not be opened from the options dialog");
  } else if (msg.IsSender("Apply")) {
    // Apply runs before Close so the controls are still there to read.
    Apply();
    Close(1);
  }
}

}  // namespace lanterna
