/*
 * Tests the desktop entries against a temporary install folder whose name holds a space, and tests
 * DesktopExecLine's quoting on fixed cases.
 */
#include "client/platform/shell_integration.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace lanterna {
namespace {
namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class ShellIntegrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id and the test name, so separate runs and tests never
    // share files; anything left from an earlier run is removed first.
    root_ = fs::temp_directory_path() /
            ("lanterna-shell-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "install dir");
    exe_ = root_ / "install dir" / "Lanterna3";
    // Only the file's existence matters to WriteDesktopShortcut; the temporary stream writes and
    // closes it within this statement.
    std::ofstream(exe_) << "#!/bin/sh\n";
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_, exe_;
};

TEST_F(ShellIntegrationTest, ShortcutStartsTheInstalledCopyWithFix) {
  const fs::path desktop = root_ / "Desktop";
  ASSERT_TRUE(WriteDesktopShortcut(desktop, exe_));
  const fs::path entry = desktop / "灯笼助手.desktop";
  const std::string text = Slurp(entry);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  // The leading line break anchors the match at the start of the Exec line; the space in "install
  // dir" needs no escape inside the quotes.
  EXPECT_NE(text.find("\nExec=\"" + exe_.string() + "\" /fix\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nPath=" + exe_.parent_path().string() + "\n"), std::string::npos);
  // Checks the execute bit that file managers need before they start the entry.
  EXPECT_NE(fs::status(entry).permissions() & fs::perms::owner_exec, fs::perms::none);

  // An existing shortcut is replaced.
  std::ofstream(entry, std::ios::trunc) << "old";
  ASSERT_TRUE(WriteDesktopShortcut(desktop, exe_));
  EXPECT_NE(Slurp(entry).find("/fix"), std::string::npos);
}

TEST_F(ShellIntegrationTest, NoShortcutWithoutTheInstalledCopy) {
  EXPECT_FALSE(WriteDesktopShortcut(root_ / "Desktop", root_ / "missing" / "Lanterna3"));
  EXPECT_FALSE(fs::exists(root_ / "Desktop" / "灯笼助手.desktop"));
}

TEST_F(ShellIntegrationTest, AutorunEntryIsWrittenOnceAndNeverChanged) {
  const fs::path autostart = root_ / "config" / "autostart";
  ASSERT_TRUE(WriteAutorunEntry(autostart, exe_));
  const fs::path entry = autostart / "Lanterna3.desktop";
  EXPECT_NE(Slurp(entry).find("\nExec=\"" + exe_.string() + "\" /icon\n"), std::string::npos);

  std::ofstream(entry, std::ios::trunc) << "anything at all";
  // Even with a different program and an edited entry, the call still reports success and the text
  // stays as the user left it.
  EXPECT_TRUE(WriteAutorunEntry(autostart, root_ / "elsewhere" / "Lanterna3"));
  EXPECT_EQ(Slurp(entry), "anything at all");
}

TEST(DesktopExecLineTest, QuotesThePathByTheEntryRules) {
  struct Case {
    const char* program;
    const char* argument;
    const char* expected;
  } cases[] = {
      {"/home/a b/Lanterna3", "/icon", "\"/home/a b/Lanterna3\" /icon"},
      {"/x/$y`z\"\\w", "/fix", "\"/x/\\$y\\`z\\\"\\\\w\" /fix"},
      {"/home/100%/Lanterna3", "/fix", "\"/home/100%%/Lanterna3\" /fix"},
      {"/p/%f %u %%/Lanterna3", "/icon", "\"/p/%%f %%u %%%%/Lanterna3\" /icon"},
  };
  // The last case shows that every percent sign is doubled, so "%%" becomes "%%%%".
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopExecLine(c.program, c.argument), c.expected) << c.program;
  }
}

}  // namespace
}  // namespace lanterna
