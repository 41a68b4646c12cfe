#include "client/platform/show_in_folder.h"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "client/platform/linux/glib_ptr.h"
#include "client/platform/log.h"
#include "client/platform/shell.h"

namespace lanterna {
namespace fs = std::filesystem;
namespace {

constexpr int kCallTimeoutMs = 5000;

// The folder that holds the file, opened with the shell instead; false (and a
// line in the log) when the shell was not asked.
bool OpenFolderOf(const std::string& file) {
  if (ShellOpen(fs::path(file).parent_path().string()))
    return true;
  LogWarning("the folder of a file to show could not be opened");
  return false;
}

void OnShowItemsDone(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<std::string> file(static_cast<std::string*>(data));
  GErrorOut error;
  const GVariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.Out()));
  if (!reply) {
    // No file manager on the bus (or it failed): the folder at least. The
    // caller has had its answer long ago; a failure here is in the log.
    (void)OpenFolderOf(*file);
  }
}

}  // namespace

bool ShowInFolder(const fs::path& file) {
  if (ClassifyShellTarget(file.string(), ShellOwnFolders()) != ShellTarget::kLocalPath)
    return false;
  std::error_code ec;
  const fs::path resolved = fs::canonical(file, ec);
  if (ec)
    return false;
  const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus)
    return OpenFolderOf(resolved.string());
  const GObjectPtr<GFile> gfile(g_file_new_for_path(resolved.c_str()));
  const GCharPtr uri(g_file_get_uri(gfile.get()));
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.get());
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kCallTimeoutMs, nullptr, &OnShowItemsDone,
                         new std::string(resolved.string()));
  return true;
}

}  // namespace lanterna
