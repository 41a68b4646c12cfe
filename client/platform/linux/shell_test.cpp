#include "client/platform/shell.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace lanterna {
namespace {

TEST(ShellTest, OnlyWebAddressesAndExistingLocalItemsAreOpened) {
  const std::string existing = std::filesystem::temp_directory_path().string();
  struct Case {
    std::string text;
    ShellTarget expected;
  } cases[] = {
      {"https://127.0.0.1:47443/game/", ShellTarget::kWebAddress},
      {"HTTP://example.org", ShellTarget::kWebAddress},
      {"https://", ShellTarget::kRefused},
      {"file:///etc/passwd", ShellTarget::kRefused},
      {"javascript:alert(1)", ShellTarget::kRefused},
      {"ftp://example.org/", ShellTarget::kRefused},
      {"", ShellTarget::kRefused},
      {"relative/folder", ShellTarget::kRefused},
      {"/no/such/folder/anywhere", ShellTarget::kRefused},
      {"--help", ShellTarget::kRefused},
      {existing, ShellTarget::kLocalPath},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyShellTarget(c.text), c.expected) << c.text;
  }
  EXPECT_FALSE(ShellOpen("ftp://example.org/"));
}

TEST(ShellTest, ClipboardTakesUtf8Text) {
  if (!gtk_init_check(nullptr, nullptr))
    GTEST_SKIP() << "no display";
  const std::string text = "用户数据：\nabc";
  ASSERT_TRUE(CopyToClipboard(text));
  gchar* back = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(back), text);
  g_free(back);
}

}  // namespace
}  // namespace lanterna
