/*
 * Writes the desktop entries that start the installed client. The desktop shortcut passes /fix and
 * is rewritten on every call; the autostart entry passes /icon and is written only when none
 * exists. DesktopExecLine quotes the program for the Exec key, EntryText escapes the whole value
 * again, and WriteFile replaces the file's text.
 */
#include "client/platform/shell_integration.h"

#include <glib.h>

#include <fstream>
#include <system_error>

#include "client/platform/log.h"
#include "client/platform/paths.h"

namespace lanterna {
namespace fs = std::filesystem;
namespace {

constexpr char kShortcutFileName[] = "灯笼助手.desktop";
constexpr char kAutorunFileName[] = "Lanterna3.desktop";

// Values of a desktop entry escape backslashes and line breaks.
std::string EscapeEntryValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Exec gets two layers of escaping: for "/x/a$b", DesktopExecLine gives "/x/a\$b" in quotes, then
// EscapeEntryValue doubles that backslash, so the file holds "/x/a\\$b".
std::string EntryText(const fs::path& exe, const std::string& argument) {
  std::string text = "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Version=1.0\n";
  text += "Name=灯笼助手\n";
  text += "Exec=" + EscapeEntryValue(DesktopExecLine(exe, argument)) + "\n";
  text += "Path=" + EscapeEntryValue(exe.parent_path().string()) + "\n";
  text += "Terminal=false\n";
  return text;
}

bool WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out)
    return false;
  out << text;
  // Closing before the stream is checked makes a failed flush count as a failed write.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

fs::path InstalledExePath() {
  return InstallDir() / "Lanterna3";
}

fs::path DesktopDir() {
  // GLib caches the folders; re-read them so a changed user-dirs file counts.
  g_reload_user_special_dirs_cache();
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
  // Without a configured desktop folder, the shortcut goes to the home folder.
  return dir ? fs::path(dir) : HomeDir();
}

fs::path AutostartDir() {
  return UserConfigHome() / "autostart";
}

std::string DesktopExecLine(const fs::path& program, const std::string& argument) {
  // Inside double quotes the desktop-entry rules escape ", `, $ and \ with a backslash;
  // a literal "%" is written "%%", or the launcher takes it for a field code.
  std::string quoted = "\"";
  for (char c : program.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\')
      quoted.push_back('\\');
    if (c == '%')
      quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted += "\"";
  // The argument is appended as it is, without quoting.
  return quoted + " " + argument;
}

bool WriteDesktopShortcut(const fs::path& desktopDir, const fs::path& installedExe) {
  std::error_code ec;
  // No shortcut is written for a program that is not installed.
  if (!fs::exists(installedExe, ec))
    return false;
  // The error here is not checked; the write below fails if the folder could not be made.
  fs::create_directories(desktopDir, ec);
  const fs::path entry = desktopDir / kShortcutFileName;
  if (!WriteFile(entry, EntryText(installedExe, "/fix")))
    return false;
  // File managers only start desktop entries that are executable.
  fs::permissions(entry, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, ec);
  return !ec;
}

bool WriteAutorunEntry(const fs::path& autostartDir, const fs::path& installedExe) {
  const fs::path entry = autostartDir / kAutorunFileName;
  std::error_code ec;
  // symlink_status counts any entry already there, even a dangling link, so an entry the user
  // changed is left alone and still reported as success.
  if (fs::exists(fs::symlink_status(entry, ec)))
    return true;
  fs::create_directories(autostartDir, ec);
  return WriteFile(entry, EntryText(installedExe, "/icon"));
}

void CreateDesktopShortcut() {
  if (!WriteDesktopShortcut(DesktopDir(), InstalledExePath()))
    LogWarning("the desktop shortcut could not be written");
}

bool EnsureAutorun() {
  return WriteAutorunEntry(AutostartDir(), InstalledExePath());
}

}  // namespace lanterna
