/*
 * Tests the log against real files in a fresh temporary folder. It covers line format and level
 * filtering, the private modes of the folder and file, and rotation keeping both files within
 * maxBytes. It also checks that an existing file's size is counted, that a path which cannot be
 * opened is handled, that secrets are redacted, and where the default file lies.
 */
#include "client/platform/log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace lanterna {
namespace {

namespace fs = std::filesystem;

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/log_test_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so dir_ takes the name it created.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // The log state is process-wide, so each test closes it before the next test opens its own.
    CloseLog();
    fs::remove_all(dir_);
  }
  static std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path dir_;
};

TEST_F(LogTest, WritesLevelAndTextOneLineEachAndCreatesAPrivateFolder) {
  LogOptions options;
  options.file = dir_ / "state" / "Lanterna3" / "lanterna.log";
  ASSERT_TRUE(OpenLog(options));
  LogInfo("init call failed: status 0");
  // The embedded line break must become a space, which leaves two lines in the file.
  LogError("exit code 2\nFORGED 1970-01-01 ERROR line");
  Log(LogLevel::kDebug, "not written below the minimum level");
  CloseLog();
  LogError("not written once closed");

  const std::string text = Read(options.file);
  EXPECT_NE(text.find(" INFO init call failed: status 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" ERROR exit code 2 FORGED"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  EXPECT_EQ(text.find("minimum"), std::string::npos);
  EXPECT_EQ(text.find("closed"), std::string::npos);
  // OpenLog gives mode 0700 only to the folder that holds the file, Lanterna3 here.
  EXPECT_EQ(fs::status(options.file.parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);
  EXPECT_EQ(fs::status(options.file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LogTest, RotatesSoTheFilesStayBounded) {
  LogOptions options;
  options.file = dir_ / "lanterna.log";
  options.maxBytes = 4096;
  ASSERT_TRUE(OpenLog(options));
  // Each line is about 47 bytes, so a thousand of them fill the 4096-byte limit many times over.
  // Only the last rotated file survives as ".1".
  for (int i = 0; i < 1000; ++i) {
    LogInfo("download retry " + std::to_string(i));
  }
  CloseLog();
  fs::path old = options.file;
  old += ".1";
  ASSERT_TRUE(fs::exists(old));
  EXPECT_LE(fs::file_size(options.file), options.maxBytes);
  EXPECT_LE(fs::file_size(old), options.maxBytes);
  EXPECT_NE(Read(options.file).find("download retry 999\n"), std::string::npos);
}

TEST_F(LogTest, AppendsToAnExistingFileAndCountsItsSize) {
  LogOptions options;
  options.file = dir_ / "lanterna.log";
  options.maxBytes = 200;
  // This puts 191 bytes in the file before OpenLog. The 52-byte line after them would reach 243,
  // past maxBytes 200, so the size that fstat reports must trigger a rotation.
  std::ofstream(options.file) << std::string(190, 'x') << '\n';
  ASSERT_TRUE(OpenLog(options));
  LogInfo("first line after start");  // does not fit beside the old 191 bytes
  CloseLog();
  EXPECT_EQ(Read(options.file).find('x'), std::string::npos);
  EXPECT_NE(Read(fs::path(options.file.string() + ".1")).find('x'), std::string::npos);
}

TEST_F(LogTest, AFileThatCannotBeOpenedIsReportedAndHarmless) {
  LogOptions options;
  options.file = dir_ / "lanterna.log";
  // Opening a folder for writing fails, so OpenLog returns false and Log finds no descriptor to
  // write to.
  fs::create_directory(options.file);  // a folder where the file should be
  EXPECT_FALSE(OpenLog(options));
  LogError("goes nowhere, crashes nothing");
}

TEST_F(LogTest, SecretsAreCutToAPrefix) {
  EXPECT_EQ(RedactSecret(""), "");
  EXPECT_EQ(RedactSecret("ab"), "ab\u2026(2)");
  EXPECT_EQ(RedactSecret("0123456789abcdef0123456789abcdef"), "0123\u2026(32)");
}

TEST_F(LogTest, DefaultFileFollowsTheStateHome) {
  const char* old = getenv("XDG_STATE_HOME");
  // The previous value is restored at the end so later tests see the original environment.
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_STATE_HOME", dir_.c_str(), 1);
  EXPECT_EQ(DefaultLogFile(), dir_ / "Lanterna3" / "lanterna.log");
  // A relative value falls back to $HOME/.local/state.
  setenv("XDG_STATE_HOME", "relative/is/ignored", 1);
  EXPECT_NE(DefaultLogFile().string().find("/.local/state/Lanterna3/lanterna.log"),
            std::string::npos);
  if (old != nullptr) {
    setenv("XDG_STATE_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_STATE_HOME");
  }
}

}  // namespace
}  // namespace lanterna
