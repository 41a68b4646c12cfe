// Event sounds played from a file.
#pragma once

#include <filesystem>

namespace lanterna {

// Starts playing the sound file and returns at once. False only when the file
// does not exist; a machine without a sound device plays nothing and that is
// not an error.
[[nodiscard]] bool PlaySoundFile(const std::filesystem::path& file);

}  // namespace lanterna
