// Opening addresses, folders and files with the desktop's default application,
// and the clipboard.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lanterna {

enum class ShellTarget {
  kWebAddress,  // an http or https address with a host
  kLocalPath,   // an existing folder or file inside one of the client's own folders
  kRefused,     // anything else (other schemes, relative, missing or foreign paths, empty text)
};

// What ShellOpen would do with `text` when local items may be opened only inside
// `ownFolders` (links and ".." are resolved before the comparison). Service and
// page texts reach the shell, so nothing but web addresses and the client's own
// items is ever opened.
ShellTarget ClassifyShellTarget(std::string_view utf8,
                                const std::vector<std::filesystem::path>& ownFolders);

// The client's own folders: the install folder and, once the application has
// settled it, the download folder.
std::vector<std::filesystem::path> ShellOwnFolders();
// Called by the application whenever the download folder is settled or changed.
void SetShellDownloadDir(const std::filesystem::path& dir);

// Opens the UTF-8 text with the default application (GIO) when
// ClassifyShellTarget(text, ShellOwnFolders()) allows it. Returns whether a launch
// was asked for; the launch's own outcome is not examined.
[[nodiscard]] bool ShellOpen(std::string_view utf8);

// Puts UTF-8 text on the clipboard. False when no display can be opened.
[[nodiscard]] bool CopyToClipboard(std::string_view utf8);

}  // namespace lanterna
