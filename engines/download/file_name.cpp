#include "engines/download/file_name.h"

#include <climits>

namespace lanterna::xldl {

bool IsSafeFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..")
    return false;
  if (name.size() + kValidatorTempSuffix.size() > NAME_MAX)
    return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Backslash is a folder separator to the service that names these files.
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F)
      return false;
  }
  return true;
}

}  // namespace lanterna::xldl
