/*
 * Small file-system helpers that let the disk, network and SMBIOS readers work under any root
 * folder. They join paths under the root, read files whole as bytes or as attribute text, list
 * directory names in sorted order and resolve a device's subsystem link to its last name.
 */
#include "client/device/linux/sysfs_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace lanterna {

std::filesystem::path UnderRoot(const std::string& root, const std::string& relative) {
  // An empty root maps to "/", so "" and "/" both address the real tree.
  return std::filesystem::path(root.empty() ? "/" : root) / relative;
}

std::optional<std::vector<uint8_t>> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  // Only bad() fails the read, so stopping at end of file still returns the bytes gathered.
  if (in.bad()) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> ReadAttribute(const std::filesystem::path& path) {
  std::optional<std::vector<uint8_t>> bytes = ReadFileBytes(path);
  if (!bytes) {
    return std::nullopt;
  }
  std::string text(bytes->begin(), bytes->end());
  // Only one trailing line feed is removed, so "sda\n\n" keeps one.
  if (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  return text;
}

std::optional<std::vector<std::string>> SortedEntries(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  // An error while advancing ends the listing but keeps the names gathered so far.
  for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) {
      break;
    }
    names.push_back(it->path().filename().string());
  }
  // Plain byte order: "sdaa" sorts before "sdb", which fixes the disk numbering order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string SubsystemOf(const std::filesystem::path& device) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(device / "subsystem", error);
  return error ? std::string() : target.filename().string();
}

}  // namespace lanterna
