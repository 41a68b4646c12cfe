#include "client/service/json_document.h"

#include <gtest/gtest.h>

#include "client/service/json_error.h"

namespace lanterna {
namespace {

std::string ParseError(std::string_view text) {
  try {
    ParseJsonText(text);
  } catch (const JsonError& e) {
    return e.what();
  }
  return "(parsed)";
}

TEST(ParseJsonTextTest, MalformedTextNamesTheFaultAndWhereItIs) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {R"({"code":200} trailing)",
       "Parse json fail. err=The document root must not be followed by other values.. "
       "offset=trailing"},
      {"", "Parse json fail. err=The document is empty.. offset="},
      {"  \n ", "Parse json fail. err=The document is empty.. offset="},
      {R"({"code":200,})", "Parse json fail. err=Missing a name for object member.. offset=}"},
      {R"({"a":"abc)", "Parse json fail. err=Missing a closing quotation mark in string.. offset="},
      {"{\"a\":tru}", "Parse json fail. err=Invalid value.. offset=}"},
      {"// comment\n{}", "Parse json fail. err=Invalid value.. offset=// comment\n{}"},
      // At most 32 bytes of the text from the error position.
      {"[1,2,3] 0123456789012345678901234567890123456789",
       "Parse json fail. err=The document root must not be followed by other values.. "
       "offset=01234567890123456789012345678901"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseError(c.text), c.message) << c.text;
}

// Both parse functions accept and refuse the same texts; the in-place one
// gives nothing where ParseJsonText names the fault.
TEST(ParseJsonTextTest, ZeroBytesAndByteOrderMarksOnBothParsers) {
  using namespace std::string_literals;
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  struct Case {
    std::string text;
    std::string message;  // empty: parses, to the same value as without the extra bytes
    std::string value = {};
    bool nestsDeeply = false;  // left to ParseJsonText by the in-place parse
  } cases[] = {
      // A zero byte after the value hides nothing behind it. The message holds
      // the offset text whole; what() ends at its zero byte.
      {"{\"code\":200}\0 x"s,
       "Parse json fail. err=The document root must not be followed by other values.. "
       "offset="},
      {"123\0"s,
       "Parse json fail. err=The document root must not be followed by other values.. "
       "offset="},
      {"{} \n\0"s,
       "Parse json fail. err=The document root must not be followed by other values.. "
       "offset="},
      {deep + "\0x"s,
       "Parse json fail. err=The document root must not be followed by other values.. "
       "offset="},
      {" \0{}"s, "Parse json fail. err=The document is empty.. offset="},
      // Inside a string an escaped zero is a character, a raw one ends the text.
      {R"(["x\u0000y"])", "", "[\"x\\u0000y\"]"},
      {"[\"x\0y\"]"s, "Parse json fail. err=Missing a closing quotation mark in string.. offset="},
      // Only a whole UTF-8 byte-order mark is skipped, and only at the start.
      {"\xEF\xBB\xBF{\"code\":5}", "", R"({"code":5})"},
      {"\xEF\xBB\xBF" + deep, "", deep, true},
      {"\xEF\xBB{}", "Parse json fail. err=Invalid value.. offset=\xEF\xBB{}"},
      {"\xEF{\"code\":5}", "Parse json fail. err=Invalid value.. offset=\xEF{\"code\":5}"},
      {"\xEF\xBF{}", "Parse json fail. err=Invalid value.. offset=\xEF\xBF{}"},
      {"\xBB\xBF{}", "Parse json fail. err=Invalid value.. offset=\xBB\xBF{}"},
      {"\xEF" + deep, "Parse json fail. err=Invalid value.. offset=\xEF" + deep.substr(0, 31)},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{}", "Parse json fail. err=Invalid value.. offset=\xEF\xBB\xBF{}"},
      {"\xEF\xBB\xBF", "Parse json fail. err=The document is empty.. offset="},
      {"{}\xEF\xBB\xBF",
       "Parse json fail. err=The document root must not be followed by other values.. "
       "offset=\xEF\xBB\xBF"},
  };
  for (const auto& c : cases) {
    std::string buffer = c.text;
    const std::optional<JsonDocument> inPlace = ParseJsonTextInPlace(buffer);
    const InPlaceJsonDocument inOwnCopy(c.text);
    if (!c.message.empty()) {
      EXPECT_EQ(ParseError(c.text), c.message) << c.text;
      EXPECT_FALSE(inPlace.has_value()) << c.text;
      EXPECT_EQ(inOwnCopy.Document(), nullptr) << c.text;
      continue;
    }
    const JsonDocument expected = ParseJsonText(c.value);
    EXPECT_TRUE(ParseJsonText(c.text) == expected) << c.text;
    ASSERT_EQ(inPlace.has_value(), !c.nestsDeeply) << c.text;
    if (inPlace) {
      EXPECT_TRUE(*inPlace == expected) << c.text;
    }
    ASSERT_EQ(inOwnCopy.Document() != nullptr, !c.nestsDeeply) << c.text;
    if (inOwnCopy.Document() != nullptr) {
      EXPECT_TRUE(*inOwnCopy.Document() == expected) << c.text;
    }
  }
}

TEST(ParseJsonTextTest, BytesPassThroughUnchanged) {
  // A zero byte inside a string value and bytes of a non-UTF-8 code page.
  const JsonDocument doc = ParseJsonText("{\"a\":\"x\\u0000y\",\"b\":\"\xB5\xC6\xC1\xFD\"}");
  EXPECT_EQ(std::string(doc["a"].GetString(), doc["a"].GetStringLength()), std::string("x\0y", 3));
  EXPECT_EQ(std::string(doc["b"].GetString()), "\xB5\xC6\xC1\xFD");
}

TEST(ParseJsonTextTest, DeepNestingNeitherCrashesNorChangesTheResult) {
  const std::string deep(200000, '[');
  EXPECT_EQ(ParseError(deep).rfind("Parse json fail. err=", 0), 0u);
  const std::string valid = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(ParseJsonText(valid).IsArray());
  // Brackets inside strings do not count as nesting.
  const std::string quoted = "[\"" + std::string(1000, '[') + "\\\"\"]";
  EXPECT_EQ(ParseJsonText(quoted)[0].GetStringLength(), 1001u);
}

TEST(ParseJsonTextTest, InPlaceParsingGivesTheSameDocument) {
  const std::string text = R"({"a":"x\"y\u0000z","b":[1,-2.5,null,true,{}],"c":"\u706f\n"})";
  const JsonDocument copied = ParseJsonText(text);
  std::string buffer = text;
  const std::optional<JsonDocument> inPlace = ParseJsonTextInPlace(buffer);
  ASSERT_TRUE(inPlace.has_value());
  EXPECT_TRUE(*inPlace == copied);

  // Errors and very deep nesting are left to ParseJsonText.
  std::string trailing = "{} x";
  EXPECT_FALSE(ParseJsonTextInPlace(trailing).has_value());
  std::string deep = std::string(1000, '[') + std::string(1000, ']');
  EXPECT_FALSE(ParseJsonTextInPlace(deep).has_value());
}

TEST(ParseJsonTextTest, InPlaceInItsOwnCopyGivesTheSameDocument) {
  std::string large = "[";
  while (large.size() < (3 << 20))
    large +=
        R"({"id":12345,"title":"\u706f\u7b3c x","files":[{"url":"https://s.example/a.zip"}]},)";
  large += "null]";
  std::string dense = "[";  // values that need several times the room the text takes
  for (int i = 0; i < 300000; ++i)
    dense += "0,";
  dense += "0]";
  for (const std::string& text : {std::string(R"({"a":"x\"y","b":[1,-2.5,null,true,{}]})"), large,
                                  dense, std::string("\xEF\xBB\xBF[]")}) {
    const InPlaceJsonDocument parsed(text);
    ASSERT_NE(parsed.Document(), nullptr) << text.substr(0, 40);
    EXPECT_TRUE(*parsed.Document() == ParseJsonText(text)) << text.substr(0, 40);
  }
}

}  // namespace
}  // namespace lanterna
