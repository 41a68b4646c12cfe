#include "client/platform/show_in_folder.h"

#include <gio/gio.h>

#include <string>

#include "client/platform/shell.h"

namespace lanterna {
namespace fs = std::filesystem;
namespace {

constexpr int kCallTimeoutMs = 5000;

void OpenFolderOf(const std::string& file) {
  ShellOpen(fs::path(file).parent_path().string());
}

void OnShowItemsDone(GObject* source, GAsyncResult* result, gpointer data) {
  auto* file = static_cast<std::string*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
  } else {
    // No file manager on the bus (or it failed): the folder at least.
    g_error_free(error);
    OpenFolderOf(*file);
  }
  delete file;
}

}  // namespace

bool ShowInFolder(const fs::path& file) {
  if (ClassifyShellTarget(file.string(), ShellOwnFolders()) != ShellTarget::kLocalPath)
    return false;
  std::error_code ec;
  const fs::path resolved = fs::canonical(file, ec);
  if (ec)
    return false;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) {
    OpenFolderOf(resolved.string());
    return true;
  }
  GFile* gfile = g_file_new_for_path(resolved.c_str());
  gchar* uri = g_file_get_uri(gfile);
  g_object_unref(gfile);
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri);
  g_free(uri);
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kCallTimeoutMs, nullptr, &OnShowItemsDone,
                         new std::string(resolved.string()));
  g_object_unref(bus);
  return true;
}

}  // namespace lanterna
