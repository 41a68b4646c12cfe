// Test helper: the engine started with WebKit's data and cache in a folder of
// this process's own (test processes run side by side), finalised and the folder
// removed when it goes.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engines/web/include/wke_api.h"

namespace lanterna::testing {

class PrivateEngine {
 public:
  explicit PrivateEngine(const std::string& name)
      : home_(std::filesystem::temp_directory_path() /
              (name + "_home_" + std::to_string(getpid()))) {
    setenv("XDG_DATA_HOME", home_.c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
    wkeInitialize();
  }
  ~PrivateEngine() {
    wkeFinalize();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }
  PrivateEngine(const PrivateEngine&) = delete;
  PrivateEngine& operator=(const PrivateEngine&) = delete;

 private:
  std::filesystem::path home_;
};

}  // namespace lanterna::testing
