// Helpers shared by the install tests: a temporary folder and whole-file I/O.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace lanterna::testing {

// Owns one fresh, uniquely named folder under the system temporary directory and deletes it with
// all its contents on destruction; copying is deleted so only one object removes it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lanterna-install-XXXXXX");
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
    // string.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  // Missing parent folders are created first so nested test paths can be written directly.
  std::filesystem::create_directories(path.parent_path());
  // trunc drops any earlier content.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace lanterna::testing
