/*
 * Opens a file in the default text/plain editor, but only a private regular .txt file directly
 * inside the temporary folder; any other path returns false without launching.
 */
#include "client/platform/text_editor.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include "client/platform/linux/glib_ptr.h"

namespace lanterna {
namespace fs = std::filesystem;

bool OpenTextFileInEditor(const fs::path& file) {
  if (file.extension() != ".txt" || !file.is_absolute())
    return false;
  std::error_code ec;
  const fs::path tempDir = fs::canonical(fs::temp_directory_path(ec), ec);
  // Equal canonical parents reject files in subfolders; the trailing ec check catches a parent
  // that could not be resolved.
  if (ec || fs::canonical(file.parent_path(), ec) != tempDir || ec)
    return false;
  struct stat st {};
  // lstat does not follow links, so a symlink fails S_ISREG.
  if (lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 07777) != 0600)
    return false;
  const GObjectPtr<GAppInfo> editor(g_app_info_get_default_for_type("text/plain", FALSE));
  if (!editor)
    return false;
  const GObjectPtr<GFile> gfile(g_file_new_for_path(file.c_str()));
  const GListPtr files(g_list_append(nullptr, gfile.get()));
  GErrorOut error;
  return g_app_info_launch(editor.get(), files.get(), nullptr, error.Out()) != FALSE;
}

}  // namespace lanterna
