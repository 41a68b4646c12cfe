// The client's places in the desktop: the shortcut on the desktop and the entry
// that starts it with the session. Neither is ever removed by the client.
#pragma once

#include <filesystem>
#include <string>

namespace lanterna {

// InstallDir() / "Lanterna3".
std::filesystem::path InstalledExePath();

// The user's XDG desktop folder (GLib's special folder; the home folder when unset).
std::filesystem::path DesktopDir();

// $XDG_CONFIG_HOME/autostart.
std::filesystem::path AutostartDir();

// A desktop entry's Exec value: `program` quoted by the desktop-entry rules ("%"
// doubled), followed by " " and `argument` (which must not need quoting).
std::string DesktopExecLine(const std::filesystem::path& program, const std::string& argument);

// "灯笼助手.desktop" in `desktopDir` starting `installedExe` with "/fix" in its
// folder; replaces an existing entry of that name and marks it executable. Nothing
// happens when `installedExe` does not exist. False when the entry cannot be written.
[[nodiscard]] bool WriteDesktopShortcut(const std::filesystem::path& desktopDir,
                                        const std::filesystem::path& installedExe);

// "Lanterna3.desktop" in `autostartDir` starting `installedExe` with "/icon". An
// existing entry, whatever it holds, is left as it is and counts as success.
[[nodiscard]] bool WriteAutorunEntry(const std::filesystem::path& autostartDir,
                                     const std::filesystem::path& installedExe);

// The above for the installed copy in the user's own folders.
void CreateDesktopShortcut();
[[nodiscard]] bool EnsureAutorun();

}  // namespace lanterna
