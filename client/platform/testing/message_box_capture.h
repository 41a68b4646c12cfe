// Test helper: while alive, system message boxes are written to a temporary log
// instead of being shown (one "caption\ttext" line per box), so a test can read
// exactly what a user would have seen.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace lanterna::testing {

class MessageBoxCapture {
 public:
  MessageBoxCapture() : path_(UniquePath()) {
    std::filesystem::remove(path_);
    ::setenv("LANTERNA_MESSAGE_BOX_LOG", path_.c_str(), 1);
  }
  ~MessageBoxCapture() {
    ::unsetenv("LANTERNA_MESSAGE_BOX_LOG");
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  MessageBoxCapture(const MessageBoxCapture&) = delete;
  MessageBoxCapture& operator=(const MessageBoxCapture&) = delete;

  // Everything shown so far.
  std::string Text() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Forgets what was shown so far.
  void Clear() const {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  static std::filesystem::path UniquePath() {
    static std::atomic<int> serial{0};
    return std::filesystem::temp_directory_path() /
           ("lanterna-boxes-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) +
            ".log");
  }

  std::filesystem::path path_;
};

}  // namespace lanterna::testing
