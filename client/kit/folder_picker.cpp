/*
 * Shows a modal GTK folder chooser and returns the chosen local folder, or nullopt on cancel. An
 * environment variable can supply the answer instead, without opening any dialog.
 */
#include "client/kit/folder_picker.h"

#include <gtk/gtk.h>

#include <cstdlib>

#include "client/kit/window.h"
#include "client/platform/linux/glib_ptr.h"

namespace lanterna {

std::optional<std::filesystem::path> BrowseForFolder(HWND owner, const std::string& title,
                                                     const std::filesystem::path& start) {
  // The variable is checked before any GTK call, so when it is set no window is created; an empty
  // value counts as a cancel.
  if (const char* scripted = std::getenv("LANTERNA_FOLDER_PICKER_RESULT")) {
    if (*scripted == '\0')
      return std::nullopt;
    return std::filesystem::path(scripted);
  }
  CWindowWnd* ownerWindow = FromHandle(owner);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      title.c_str(), ownerWindow != nullptr ? ownerWindow->GetGtkWindow() : nullptr,
      GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel", GTK_RESPONSE_CANCEL, "_Select",
      GTK_RESPONSE_ACCEPT, nullptr);
  // Local-only, so gtk_file_chooser_get_filename yields a filesystem path rather than a remote
  // location.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  if (!start.empty())
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start.c_str());
  std::optional<std::filesystem::path> result;
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    // The filename can be null even after an accept; result then stays nullopt.
    if (const GCharPtr folder{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))})
      result = std::filesystem::path(folder.get());
  }
  // The dialog is destroyed on both the accept and the cancel path once the run returns.
  gtk_widget_destroy(dialog);
  return result;
}

}  // namespace lanterna
