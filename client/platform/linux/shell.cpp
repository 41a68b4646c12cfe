#include "client/platform/shell.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "client/platform/linux/glib_ptr.h"
#include "client/platform/paths.h"
#include "client/platform/text.h"

namespace lanterna {
namespace fs = std::filesystem;
namespace {

std::mutex g_downloadDirLock;
fs::path g_downloadDir;

bool IsWebAddress(std::string_view utf8) {
  const GUriPtr uri(g_uri_parse(std::string(utf8).c_str(), G_URI_FLAGS_NONE, nullptr));
  if (!uri)
    return false;
  const char* scheme = g_uri_get_scheme(uri.get());
  const char* host = g_uri_get_host(uri.get());
  const bool web =
      scheme && (EqualsIgnoreAsciiCase(scheme, "https") || EqualsIgnoreAsciiCase(scheme, "http")) &&
      host && *host;
  return web;
}

// Whether `item` is `folder` or lies below it, both already resolved.
bool IsInside(const fs::path& item, const fs::path& folder) {
  auto i = item.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++i) {
    if (f->empty())
      continue;  // a trailing separator
    if (i == item.end() || *i != *f)
      return false;
  }
  return true;
}

// ClassifyShellTarget, giving the resolved path of a local item in *resolved (the
// launch uses it, so a link swapped after the check changes nothing).
ShellTarget Classify(std::string_view utf8, const std::vector<fs::path>& ownFolders,
                     fs::path* resolved) {
  if (utf8.find('\0') != std::string_view::npos)
    return ShellTarget::kRefused;
  if (IsWebAddress(utf8))
    return ShellTarget::kWebAddress;
  if (utf8.empty() || utf8.front() != '/')
    return ShellTarget::kRefused;
  std::error_code ec;
  const fs::path item = fs::canonical(fs::path(std::string(utf8)), ec);
  if (ec)
    return ShellTarget::kRefused;  // missing, or a link that leads nowhere
  for (const fs::path& folder : ownFolders) {
    if (folder.empty())
      continue;
    std::error_code folderError;
    const fs::path ownFolder = fs::canonical(folder, folderError);
    if (!folderError && IsInside(item, ownFolder)) {
      *resolved = item;
      return ShellTarget::kLocalPath;
    }
  }
  return ShellTarget::kRefused;
}

}  // namespace

ShellTarget ClassifyShellTarget(std::string_view utf8, const std::vector<fs::path>& ownFolders) {
  fs::path resolved;
  return Classify(utf8, ownFolders, &resolved);
}

std::vector<fs::path> ShellOwnFolders() {
  std::vector<fs::path> folders{InstallDir()};
  std::lock_guard lock(g_downloadDirLock);
  if (!g_downloadDir.empty())
    folders.push_back(g_downloadDir);
  return folders;
}

void SetShellDownloadDir(const fs::path& dir) {
  std::lock_guard lock(g_downloadDirLock);
  g_downloadDir = dir;
}

bool ShellOpen(std::string_view utf8) {
  std::string uri;
  fs::path resolved;
  switch (Classify(utf8, ShellOwnFolders(), &resolved)) {
    case ShellTarget::kWebAddress:
      uri = std::string(utf8);
      break;
    case ShellTarget::kLocalPath: {
      const GObjectPtr<GFile> file(g_file_new_for_path(resolved.c_str()));
      const GCharPtr fileUri(g_file_get_uri(file.get()));
      uri = fileUri.get();
      break;
    }
    case ShellTarget::kRefused:
      return false;
  }
  // The result says a launch was asked for; its own outcome is not examined.
  GErrorOut error;
  (void)g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.Out());
  return true;
}

bool CopyToClipboard(std::string_view utf8) {
  if (!gtk_init_check(nullptr, nullptr))
    return false;
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!clipboard)
    return false;
  gtk_clipboard_set_text(clipboard, utf8.data(), static_cast<gint>(utf8.size()));
  // Hand the text to a clipboard manager, when one runs, so it outlives the client.
  gtk_clipboard_store(clipboard);
  return true;
}

}  // namespace lanterna
