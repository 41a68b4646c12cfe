/*
 * Checks the UTF-8 and UTF-16 conversions and the ASCII-only comparison declared in text.h,
 * including how malformed input is replaced rather than dropped.
 */
#include "client/platform/text.h"

#include <gtest/gtest.h>

namespace lanterna {
namespace {

TEST(TextTest, RoundTripsBmpAndAstralCharacters) {
  const std::string utf8 = "Lanterna 灯笼助手 \xF0\x9F\x8E\xAE";
  const WideString wide = Utf8ToWide(utf8);
  EXPECT_EQ(wide, u"Lanterna 灯笼助手 \U0001F3AE");
  EXPECT_EQ(WideToUtf8(wide), utf8);
}

TEST(TextTest, InvalidSequencesBecomeReplacementCharacters) {
  struct Case {
    std::string in;
    WideString out;
  } cases[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xE7\x81", u"\uFFFD\uFFFD"},            // truncated three-byte sequence
      {"\xC0\x80", u"\uFFFD\uFFFD"},            // overlong zero
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
  };
  // The expected outputs give one U+FFFD per rejected byte: a truncated sequence yields two, an
  // overlong zero two, and an encoded surrogate three.
  for (const auto& c : cases)
    EXPECT_EQ(Utf8ToWide(c.in), c.out) << c.in;
  // A lone high surrogate has no UTF-8 form, so the reverse direction writes the replacement
  // character's UTF-8 bytes in its place.
  EXPECT_EQ(WideToUtf8(WideString(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(TextTest, CaseInsensitiveComparisonIsAsciiOnly) {
  EXPECT_TRUE(EqualsIgnoreAsciiCase("/FIX", "/fix"));
  EXPECT_FALSE(EqualsIgnoreAsciiCase("/fixx", "/fix"));
  EXPECT_TRUE(EqualsIgnoreAsciiCase(u"BtnClose", u"btnclose"));
  // Non-ASCII letters are never folded, so an accented capital and its lowercase form compare
  // unequal.
  EXPECT_FALSE(EqualsIgnoreAsciiCase(u"É", u"é"));
}

}  // namespace
}  // namespace lanterna
