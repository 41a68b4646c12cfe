/*
 * Tests which texts ClassifyShellTarget lets through, which folders ShellOwnFolders reports, and a
 * clipboard round trip. The fixture builds a fresh temporary folder holding an install folder, a
 * downloads folder, items outside both, and links that cross between them. These let the cases
 * show that classification follows where a path resolves to, not how it is spelled.
 */
#include "client/platform/shell.h"

#include <gtk/gtk.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lanterna {
namespace {
namespace fs = std::filesystem;

class ShellTargetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lanterna-shell-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern string becomes the created folder's path.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    for (const char* file : {"install/Data/Option.json", "downloads/game.zip", "elsewhere/secret",
                             "install-other/file"}) {
      fs::create_directories((root_ / file).parent_path());
      std::ofstream(root_ / file) << "x";
    }
    // link-out and folder-out lead from an own folder to outside it; link-in leads from install
    // into downloads, which is also an own folder, so it is accepted.
    fs::create_symlink(root_ / "elsewhere/secret", root_ / "downloads/link-out");
    fs::create_symlink(root_ / "elsewhere", root_ / "downloads/folder-out");
    fs::create_symlink(root_ / "downloads/game.zip", root_ / "install/link-in");
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string At(const char* relative) const { return (root_ / relative).string(); }

  fs::path root_;
};

TEST_F(ShellTargetTest, OnlyWebAddressesAndTheClientsOwnItemsAreOpened) {
  // The trailing separator on downloads exercises the empty last path element that IsInside skips.
  const std::vector<fs::path> own = {root_ / "install", root_ / "downloads/"};
  // The refused cases include a URL with no host and one with an embedded NUL, kept by the
  // explicit length. They also include file: URLs even for own items, a sibling whose name only
  // starts with "install", and paths that escape through ".." or a link.
  struct Case {
    std::string text;
    ShellTarget expected;
  } cases[] = {
      {"https://127.0.0.1:47443/game/", ShellTarget::kWebAddress},
      {"HTTP://example.org", ShellTarget::kWebAddress},
      {"https://", ShellTarget::kRefused},
      {"https:///path-without-host", ShellTarget::kRefused},
      {std::string("https://example.org/\0/etc/passwd", 32), ShellTarget::kRefused},
      {"file:///etc/passwd", ShellTarget::kRefused},
      {"file://" + At("install/Data/Option.json"), ShellTarget::kRefused},
      {"javascript:alert(1)", ShellTarget::kRefused},
      {"ftp://example.org/", ShellTarget::kRefused},
      {"", ShellTarget::kRefused},
      {"relative/folder", ShellTarget::kRefused},
      {"/no/such/folder/anywhere", ShellTarget::kRefused},
      {"--help", ShellTarget::kRefused},
      // The client's own folders and what is in them.
      {At("install"), ShellTarget::kLocalPath},
      {At("install/Data/Option.json"), ShellTarget::kLocalPath},
      {At("downloads"), ShellTarget::kLocalPath},
      {At("downloads/game.zip"), ShellTarget::kLocalPath},
      {At("install/link-in"), ShellTarget::kLocalPath},
      {At("install/missing.txt"), ShellTarget::kRefused},
      // Existing items anywhere else, however they are reached.
      {"/etc/passwd", ShellTarget::kRefused},
      {"/", ShellTarget::kRefused},
      {fs::temp_directory_path().string(), ShellTarget::kRefused},
      {At("elsewhere/secret"), ShellTarget::kRefused},
      {At("install/../elsewhere/secret"), ShellTarget::kRefused},
      {At("install-other/file"), ShellTarget::kRefused},
      {At("downloads/link-out"), ShellTarget::kRefused},
      {At("downloads/folder-out/secret"), ShellTarget::kRefused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyShellTarget(c.text, own), c.expected) << c.text;
  }
  // No folders of its own: nothing local at all.
  EXPECT_EQ(ClassifyShellTarget(At("install"), {}), ShellTarget::kRefused);
}

TEST_F(ShellTargetTest, OwnFoldersAreTheInstallAndDownloadFolders) {
  // XDG_DATA_HOME is pointed into the fixture, and the expected lists show the install folder
  // following it as data/Lanterna3; the old value is restored before the checks.
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", At("data").c_str(), 1);
  SetShellDownloadDir(root_ / "downloads");
  const std::vector<fs::path> folders = ShellOwnFolders();
  // Once the download folder is set to an empty path, it is left out of the list.
  SetShellDownloadDir({});
  const std::vector<fs::path> withoutDownloads = ShellOwnFolders();
  if (old) {
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  EXPECT_EQ(folders, (std::vector<fs::path>{root_ / "data" / "Lanterna3", root_ / "downloads"}));
  EXPECT_EQ(withoutDownloads, std::vector<fs::path>{root_ / "data" / "Lanterna3"});
  // Refused texts never reach a launcher.
  EXPECT_FALSE(ShellOpen("ftp://example.org/"));
  EXPECT_FALSE(ShellOpen("/etc/passwd"));
}

TEST(ShellTest, ClipboardTakesUtf8Text) {
  // GTK cannot start without a display, so the test is skipped rather than failed.
  if (!gtk_init_check(nullptr, nullptr))
    GTEST_SKIP() << "no display";
  // Non-ASCII characters and a line break check that the text goes through the clipboard
  // unchanged.
  const std::string text = "用户数据：\nabc";
  ASSERT_TRUE(CopyToClipboard(text));
  gchar* back = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(back), text);
  g_free(back);
}

}  // namespace
}  // namespace lanterna
