#include "client/platform/shell.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <string>

#include "client/platform/text.h"

namespace lanterna {
namespace {

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

ShellTarget ClassifyShellTarget(std::string_view utf8) {
  if (StartsWithIgnoreCase(utf8, "https://") || StartsWithIgnoreCase(utf8, "http://")) {
    // A bare scheme names nothing.
    std::string_view rest = utf8.substr(utf8.find("://") + 3);
    return rest.empty() ? ShellTarget::kRefused : ShellTarget::kWebAddress;
  }
  if (utf8.empty() || utf8.front() != '/')
    return ShellTarget::kRefused;
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::path(std::string(utf8)), ec)) {
    return ShellTarget::kRefused;
  }
  return ShellTarget::kLocalPath;
}

bool ShellOpen(std::string_view utf8) {
  std::string uri;
  switch (ClassifyShellTarget(utf8)) {
    case ShellTarget::kWebAddress:
      uri = std::string(utf8);
      break;
    case ShellTarget::kLocalPath: {
      GFile* file = g_file_new_for_path(std::string(utf8).c_str());
      gchar* fileUri = g_file_get_uri(file);
      uri = fileUri;
      g_free(fileUri);
      g_object_unref(file);
      break;
    }
    case ShellTarget::kRefused:
      return false;
  }
  GError* error = nullptr;
  g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  if (error)
    g_error_free(error);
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
