// COptionDlg: the modal settings dialog ("OptionDlg.xml"). It shows and edits
// the download folder with its free space, what the close button does (hide or
// quit), the desktop entry and the start with the session, and writes
// Data/Option.json when the user applies. The object deletes itself when its
// window is gone. UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/app/load_settings.h"
#include "client/ui/skin_popup.h"

namespace lanterna {

class CControlUI;
class COptionUI;

inline constexpr char kChooseFolderTitle[] = "请选择您的配置存放文件夹:";
inline constexpr char kFolderNotLocal[] = "您设置的文件夹非本地磁盘，请重新设置。";
inline constexpr char kFolderMissing[] = "您设置的文件夹不存在，请重新设置。";

// Whether a mount's file-system type (as /proc/self/mountinfo names it, with
// the FUSE subtype: "fuse.sshfs") is a network one: NFS, CIFS/SMB, 9p, the
// cluster and distributed file systems, and every FUSE mount that is not one of
// the known local ones (a FUSE file system does not say where its data lives).
bool IsNetworkFileSystem(std::string_view mountType);

// The type of the mount that holds `folder` (links resolved); empty when unknown.
std::string MountTypeOf(const std::filesystem::path& folder);

// The bytes of the folder's file system available to this user (statvfs).
std::optional<std::uint64_t> FreeBytesForUser(const std::filesystem::path& folder);

// "剩余: N GB", N the whole GiB (cut, not rounded).
std::string FreeSpaceText(std::uint64_t freeBytes);

// What the dialog reads and writes; tests point it into a temporary folder.
struct OptionDlgPlaces {
  SettingsPlaces settings = SettingsPlaces::ForUser();  // Option.json, desktop, autostart
  std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> freeBytes =
      FreeBytesForUser;
  std::function<std::string(const std::filesystem::path&)> mountType = MountTypeOf;
};

class COptionDlg : public CSkinPopup {
 public:
  COptionDlg(HWND owner, OptionDlgPlaces places);

  // Creates the dialog ("optionframe", popup, tool window) over `owner`,
  // centred on it, not yet run. Null when the skin cannot be built.
  static COptionDlg* Open(HWND owner, OptionDlgPlaces places = {});

  void Notify(TNotifyUI& msg) override;

  // The dialog whose window is up, or null (tests and automation).
  static COptionDlg* Current();

 protected:
  std::string_view GetWindowClassName() const override { return "UIOptionView"; }
  LRESULT OnSkinAttached() override;

 private:
  void ShowFreeSpace(const std::string& folder);
  void ChooseFolder();
  void Apply();
  COptionUI* FindOption(std::string_view name);

  HWND owner_ = 0;
  OptionDlgPlaces places_;
  CControlUI* saveDir_ = nullptr;
  CControlUI* diskSpace_ = nullptr;
};

// Opens the dialog over `owner` and runs it modally: 1 after "Apply", else 0.
int RunOptionDialog(HWND owner, OptionDlgPlaces places = {});

}  // namespace lanterna
