#include "client/platform/text_editor.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace lanterna {
namespace fs = std::filesystem;

bool OpenTextFileInEditor(const fs::path& file) {
  if (file.extension() != ".txt" || !file.is_absolute())
    return false;
  std::error_code ec;
  const fs::path tempDir = fs::canonical(fs::temp_directory_path(ec), ec);
  if (ec || fs::canonical(file.parent_path(), ec) != tempDir || ec)
    return false;
  struct stat st {};
  if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 07777) != 0600)
    return false;
  GAppInfo* editor = g_app_info_get_default_for_type("text/plain", FALSE);
  if (editor == nullptr)
    return false;
  GFile* gfile = g_file_new_for_path(file.c_str());
  GList* files = g_list_append(nullptr, gfile);
  GError* error = nullptr;
  const bool launched = g_app_info_launch(editor, files, nullptr, &error) != FALSE;
  if (error != nullptr)
    g_error_free(error);
  g_list_free(files);
  g_object_unref(gfile);
  g_object_unref(editor);
  return launched;
}

}  // namespace lanterna
