/*
 * Makes files that each break one rule of OpenTextFileInEditor and expects every one to be
 * refused, so no editor is launched.
 */
#include "client/platform/text_editor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace lanterna {
namespace {

namespace fs = std::filesystem;

TEST(TextEditorTest, OnlyAPrivateTextFileInTheTemporaryFolderIsOpened) {
  const fs::path temp = fs::temp_directory_path();
  const std::string tag = std::to_string(getpid());
  const fs::path inner = temp / ("editor_test_" + tag);
  fs::create_directories(inner);
  const auto make = [](const fs::path& file, mode_t mode) {
    std::ofstream(file) << "text";
    chmod(file.c_str(), mode);
    return file;
  };
  const fs::path shared = make(temp / ("tmpshared" + tag + ".txt"), 0644);
  const fs::path noSuffix = make(temp / ("tmpnosuffix" + tag), 0600);
  const fs::path nested = make(inner / "tmpnested.txt", 0600);
  const fs::path target = make(temp / ("tmptarget" + tag + ".txt"), 0600);
  const fs::path link = temp / ("tmplink" + tag + ".txt");
  fs::create_symlink(target, link);
  // Refused in turn: mode 0644, no .txt suffix, inside a subfolder, a link (although its target
  // would pass), a missing file, and a relative path.
  for (const fs::path& file :
       {shared, noSuffix, nested, link, temp / "missing.txt", fs::path("relative.txt")})
    EXPECT_FALSE(OpenTextFileInEditor(file)) << file;
  // The link is removed by its own path, leaving its target to be removed separately; the nested
  // file goes with its folder below.
  for (const fs::path& file : {shared, noSuffix, target, link})
    fs::remove(file);
  fs::remove_all(inner);
}

}  // namespace
}  // namespace lanterna
