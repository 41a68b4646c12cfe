// Showing a file in the desktop's file manager, selected.
#pragma once

#include <filesystem>

namespace lanterna {

// Asks the file manager (org.freedesktop.FileManager1.ShowItems on the session
// bus) to show the file selected; when no file manager answers, the folder that
// holds the file is opened with the shell instead. Only items inside the
// client's own folders (ShellOwnFolders) are shown. Returns at once: false when
// the item is refused or does not exist, true when it was asked for.
[[nodiscard]] bool ShowInFolder(const std::filesystem::path& file);

}  // namespace lanterna
