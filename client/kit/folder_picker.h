// The system folder picker (GTK file chooser in folder mode).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "client/kit/ui_types.h"

namespace lanterna {

// Runs the picker modally (owner may be 0). The chosen folder, or nullopt when
// the user cancels. With LANTERNA_FOLDER_PICKER_RESULT set (tests), no dialog
// is shown: its value is the answer, an empty value a cancel.
std::optional<std::filesystem::path> BrowseForFolder(HWND owner, const std::string& title,
                                                     const std::filesystem::path& start = {});

}  // namespace lanterna
