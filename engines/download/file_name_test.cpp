/*
 * Table test of IsSafeFileName: names with folder parts, dot names, control bytes or too many
 * bytes are refused, while plain names in any script are accepted.
 */
#include "engines/download/file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace lanterna::xldl {
namespace {

TEST(FileNameTest, AcceptsOnlyPlainNamesInsideTheFolder) {
  // The last two cases take 255 bytes as the limit with the 14-byte temporary suffix, so 241 a's
  // pass and 242 fail. The nul case is built with its length so that the embedded zero byte stays
  // in.
  const struct {
    std::string name;
    bool safe;
  } cases[] = {
      {"game.zip", true},
      {"游戏 第1部分.7z", true},
      {".hidden", true},
      {"a..b", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../escape.zip", false},
      {"sub/file.zip", false},
      {"/etc/passwd", false},
      {"..\\escape.zip", false},
      {"C:\\Windows\\x.dll", false},
      {"line\nbreak", false},
      {std::string("nul\0byte", 8), false},
      {std::string(255 - kValidatorTempSuffix.size(), 'a'), true},
      {std::string(256 - kValidatorTempSuffix.size(), 'a'), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsSafeFileName(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace lanterna::xldl
