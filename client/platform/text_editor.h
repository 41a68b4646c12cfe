// Showing a text file the client has just written in the user's text editor.
#pragma once

#include <filesystem>

namespace lanterna {

// Opens `file` with the desktop's default application for plain text. Only a
// file the client wrote for the user is accepted: a regular file (not a link)
// directly inside the user's temporary folder, owned by this user, readable and
// writable by the user alone (0600), whose name ends in ".txt". This is the one
// item outside the client's own folders the shell opens. False when the file
// is refused, no editor is known or it could not be started.
[[nodiscard]] bool OpenTextFileInEditor(const std::filesystem::path& file);

}  // namespace lanterna
