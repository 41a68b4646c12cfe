/*
 * Tests the download text helpers against fixed cases. The file name table holds each name with
 * its expected verdict, and most names are run through both overloads. The format and progress
 * checks pin exact output strings, and the failure code checks pin the texts together with their
 * default.
 */
#include "client/download/download_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace lanterna {
namespace {

// The table mixes ordinary names, including non-ASCII text and a surrogate pair, with names that
// could leave the folder or are not valid text: separators, "..", control characters, an embedded
// NUL and lone surrogates.
TEST(DownloadTextsTest, FileNamesFromTheServiceThatWouldLeaveTheFolderAreRefused) {
  const struct {
    std::u16string name;
    bool safe;
  } cases[] = {
      {u"Setup.exe", true},
      {u"星际 远征 v1.2.zip", true},
      {u"a.b.c", true},
      {u"\U0001F3AE.bin", true},  // a pair of surrogates
      {u"", false},
      {u".", false},
      {u"..", false},
      {u"a..b", false},
      {u"../x", false},
      {u"/etc/passwd", false},
      {u"dir/file", false},
      {u"dir\\file", false},
      {u"C:\\x", false},
      {u"tab\tname", false},
      {u"line\nbreak", false},
      {std::u16string(u"nul\0x", 5), false},
      {u"del\x7F", false},
      {std::u16string(1, char16_t(0xD800)) + u"x", false},  // lone high surrogate
      {std::u16string(1, char16_t(0xDC00)), false},         // lone low surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSafeFileName(WideStringView(c.name)), c.safe) << WideToUtf8(c.name);
    // Cases whose first unit is a surrogate (the emoji pair and both lone surrogates) are checked
    // only through the UTF-16 overload. The empty name does reach the UTF-8 overload, which
    // refuses it because the conversion yields no text.
    if (c.name.empty() || (c.name[0] < 0xD800 || c.name[0] > 0xDFFF)) {
      EXPECT_EQ(IsSafeFileName(std::string_view(WideToUtf8(c.name))), c.safe) << WideToUtf8(c.name);
    }
  }
  // The byte 0xFF never occurs in UTF-8, so the text cannot round-trip through the conversion.
  EXPECT_FALSE(IsSafeFileName(std::string_view("bad\xff")));  // not UTF-8
}

TEST(DownloadTextsTest, SizesSpeedsAndProgressAsTheListShowsThem) {
  // 1572864 is 1.5 × 1048576. The next case, 2147483648, is 2048 × 1048576.
  EXPECT_EQ(FormatSizeText(1572864), "1.50MB");  // 1.5 MiB
  EXPECT_EQ(FormatSizeText(0), "0.00MB");
  EXPECT_EQ(FormatSizeText(2147483648LL), "2048.00MB");
  EXPECT_EQ(FormatSpeedText(524288), "0.50MB/s");  // 0.5 MiB/s
  EXPECT_EQ(FormatSpeedText(0), "0.00MB/s");
  EXPECT_EQ(ProgressValue(0.5f), 50u);
  EXPECT_EQ(ProgressValue(0.999f), 99u);  // cut, not rounded
  EXPECT_EQ(ProgressValue(1.0f), 100u);
  // -1.0 gives -100, which fails the "> 0" test. The next case, 7.0, gives 700 and is clamped to
  // 100.
  EXPECT_EQ(ProgressValue(-1.0f), 0u);
  EXPECT_EQ(ProgressValue(7.0f), 100u);
}

TEST(DownloadTextsTest, FailureCodesReadAsTheirTexts) {
  EXPECT_STREQ(FailureText(1), "创建文件失败");
  EXPECT_STREQ(FailureText(7), "删除文件失败失败");
  EXPECT_STREQ(FailureText(48), "http下载中无ip可用");
  EXPECT_STREQ(FailureText(64), "任务超时");
  EXPECT_STREQ(FailureText(67), "TaskId 非法");
  EXPECT_STREQ(FailureText(0), "未知错误");
  EXPECT_STREQ(FailureText(8), "未知错误");
  EXPECT_STREQ(FailureText(-1), "未知错误");
}

}  // namespace
}  // namespace lanterna
