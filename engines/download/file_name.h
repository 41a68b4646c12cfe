// File names arrive from the store's order data: only a plain name inside the
// save folder is accepted, so a task never touches anything outside it.
#pragma once

#include <string_view>

namespace lanterna::xldl {

// Suffixes of the files kept beside a download until it completes.
inline constexpr std::string_view kPartSuffix = ".part";
inline constexpr std::string_view kValidatorSuffix = ".part.meta";
// The validator is replaced through this temporary name, the longest one used.
inline constexpr std::string_view kValidatorTempSuffix = ".part.meta.tmp";

// True for a name without folder parts ('/' or '\\'), not "." or "..", without
// control characters, and short enough for the file system with the longest suffix.
bool IsSafeFileName(std::string_view utf8Name);

}  // namespace lanterna::xldl
