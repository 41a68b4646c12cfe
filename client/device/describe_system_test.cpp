/*
 * Tests the description pieces: formatting of fixed facts, PRETTY_NAME parsing with quotes and
 * escapes, and a check on the running machine.
 */
#include "client/device/describe_system.h"

#include <gtest/gtest.h>

namespace lanterna {
namespace {

TEST(DescribeSystemTest, FormatsWhatIsKnownAndNamesWhatIsMissing) {
  // Each case pairs facts with the exact expected text. aarch64 maps to x86, a release that is not
  // numeric is shown whole, and missing facts are named.
  struct Case {
    SystemFacts facts;
    std::u16string text;
  } cases[] = {
      {{"6.1.0-18-amd64", "x86_64", "Debian GNU/Linux 12 (bookworm)"},
       u"Linux (6.1.0) Debian GNU/Linux 12 (bookworm); x64; "},
      {{"6.5.0", "aarch64", "Ubuntu 23.10"}, u"Linux (6.5.0) Ubuntu 23.10; x86; "},
      {{"5.10.0", "i686", ""}, u"Linux (5.10.0) Unknow Linux; x86; "},
      {{"custom", "x86_64", "Arch Linux"}, u"Linux (custom) Arch Linux; x64; "},
      {{std::nullopt, std::nullopt, "Debian"},
       u"Unknow linux version; Unknow Processor Architecture; "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatSystemDescription(c.facts), c.text);
  }
}

TEST(DescribeSystemTest, ReadsThePrettyNameWithQuotesAndEscapes) {
  EXPECT_EQ(
      OsReleasePrettyName("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
      "Debian GNU/Linux 12 (bookworm)");
  // A single-quoted value with backslash-escaped double quotes: the backslashes are dropped and
  // the quotes are kept.
  EXPECT_EQ(OsReleasePrettyName("PRETTY_NAME='Fedora \\\"39\\\"'"), "Fedora \"39\"");
  EXPECT_EQ(OsReleasePrettyName("PRETTY_NAME=Alpine"), "Alpine");
  // Text with no PRETTY_NAME line gives an empty name.
  EXPECT_EQ(OsReleasePrettyName("NAME=x\n"), "");
}

TEST(DescribeSystemTest, DescribesThisMachine) {
  const std::u16string text = DescribeSystem();
  EXPECT_TRUE(text.starts_with(u"Linux (")) << WideToUtf8(text);
  // Only the prefix and the architecture suffix are checked, because the distribution name differs
  // from machine to machine.
  EXPECT_TRUE(text.ends_with(u"; x64; ") || text.ends_with(u"; x86; ")) << WideToUtf8(text);
}

}  // namespace
}  // namespace lanterna
