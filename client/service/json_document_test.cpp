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

}  // namespace
}  // namespace lanterna
