// Packs a skin folder into the skin archive: a zip in which every entry is
// AES-256 encrypted with the archive password. Skins (*.xml) and images
// (*.png, *.gif, *.jpg, *.jpeg, *.bmp, *.ico, *.svg) are taken, recursively,
// named by their path relative to the folder with "/" separators, in sorted
// order and with a fixed time stamp, so the same folder gives the same entries.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lanterna::skinpack {

// The files PackSkins takes from a folder, as archive names, sorted.
std::vector<std::string> ListSkinFiles(const std::filesystem::path& sourceDir);

// Writes the archive (replacing `output` only when complete). False with
// *error set on failure: missing folder, empty password, unreadable file,
// unwritable output.
bool PackSkins(const std::filesystem::path& sourceDir, const std::filesystem::path& output,
               const std::string& password, std::string* error);

}  // namespace lanterna::skinpack
