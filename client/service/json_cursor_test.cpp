/*
 * Tests JsonCursor's typed reads, member and element lookup, and error paths. ReadV wraps a value
 * text as member v of an object and reads it into a field preset to an initial value. It records
 * whether the member was present, the field afterwards, and any JsonError text. Check runs a table
 * of cases through ReadV and compares presence and value only when no error is expected. The
 * initial values (7, 9, true, 2.5, old, and x/y/z) show that an absent member leaves a field
 * untouched.
 */
#include "client/service/json_cursor.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "client/service/json_error.h"

namespace lanterna {
namespace {

// One read's result: whether the member was present, the field after the read, and the error text,
// which is empty when nothing was raised.
template <class T>
struct Outcome {
  bool present = false;
  T value{};
  std::string error;
};

// Reads member "v" of {"v":<valueText>} (of {} when valueText is empty) into
// a field that starts at initial.
template <class T>
Outcome<T> ReadV(const std::string& valueText, T initial) {
  const JsonDocument doc = ParseJsonText(valueText.empty() ? "{}" : "{\"v\":" + valueText + "}");
  Outcome<T> out;
  // Starting from initial lets each case show whether the read left the field alone.
  out.value = initial;
  try {
    // If the read throws, present stays false and value keeps what it had.
    out.present = JsonCursor(&doc).Read("v", out.value);
  } catch (const JsonError& e) {
    out.error = e.what();
  }
  return out;
}

// One table row: the value text, the expected presence and value, and the expected error text.
template <class T>
struct Case {
  std::string text;
  bool present;
  T value;
  std::string error;  // empty when the read succeeds
};

template <class T>
void Check(const std::vector<Case<T>>& cases, T initial) {
  for (const auto& c : cases) {
    const Outcome<T> out = ReadV(c.text, initial);
    EXPECT_EQ(out.error, c.error) << c.text;
    // In error rows, present and value are not compared.
    if (!c.error.empty())
      continue;
    EXPECT_EQ(out.present, c.present) << c.text;
    EXPECT_EQ(out.value, c.value) << c.text;
  }
}

const std::string kNotInteger = "not integer. (path:v)";

TEST(JsonCursorTest, IntegersKeepTheirLowOrderBits) {
  // 4294967297 is 2^32+1, so its low 32 bits give 1. -4294967297 is -(2^32+1), whose low 32 bits
  // are all ones. 18446744073709551615 is UINT64_MAX, so it also gives all ones.
  Check<uint32_t>(
      {
          {"", false, 7, ""},
          {"5", true, 5, ""},
          {"-1", true, 0xFFFFFFFFu, ""},
          {"4294967295", true, 0xFFFFFFFFu, ""},
          {"4294967297", true, 1, ""},
          {"-4294967297", true, 0xFFFFFFFFu, ""},
          {"18446744073709551615", true, 0xFFFFFFFFu, ""},
          {"null", true, 0, ""},
          {"200.0", true, 0, kNotInteger},
          {"2e2", true, 0, kNotInteger},
          {"18446744073709551616", true, 0, kNotInteger},  // beyond 64 bits: a double
          {"\"200\"", true, 0, kNotInteger},
          {"true", true, 0, kNotInteger},
          {"{}", true, 0, kNotInteger},
          {"[]", true, 0, kNotInteger},
      },
      7u);
  // For int16_t the 32 low bits are cut again to 16: 65537 keeps 1, and 32768 (0x8000) becomes
  // -32768.
  Check<int16_t>(
      {
          {"65537", true, 1, ""},
          {"-1", true, -1, ""},
          {"32768", true, -32768, ""},
          {"null", true, 0, ""},
          {"", false, 9, ""},
      },
      int16_t{9});
}

TEST(JsonCursorTest, BoolsAcceptIntegers) {
  const std::string kNotBool = "not bool or integer. (path:v)";
  // -9223372036854775808 is INT64_MIN and non-zero, so it reads true. 0.5 is rejected even though
  // it is a number, because only bools and integers are accepted.
  Check<bool>(
      {
          {"", false, true, ""},
          {"true", true, true, ""},
          {"false", true, false, ""},
          {"2", true, true, ""},
          {"0", true, false, ""},
          {"-5", true, true, ""},
          {"4294967296", true, true, ""},  // zero in its low 32 bits
          {"-9223372036854775808", true, true, ""},
          {"null", true, false, ""},
          {"0.5", true, false, kNotBool},
          {"9223372036854775808", true, false, kNotBool},  // does not fit signed 64 bits
          {"\"true\"", true, false, kNotBool},
          {"[]", true, false, kNotBool},
      },
      true);
}

TEST(JsonCursorTest, FloatsTakeAnyNumber) {
  const std::string kNotNumber = "not number. (path:v)";
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // 1e300 and -1e39 lie beyond FLT_MAX plus half a unit, so they round to signed infinity.
  // 3.4028235e38 is within half a unit and gives FLT_MAX.
  Check<float>(
      {
          {"", false, 2.5f, ""},
          {"1.5", true, 1.5f, ""},
          {"3", true, 3.0f, ""},
          {"-0.1", true, -0.1f, ""},
          {"null", true, 0.0f, ""},
          {"3.4028235e38", true, std::numeric_limits<float>::max(), ""},
          {"1e300", true, kInf, ""},
          {"-1e39", true, -kInf, ""},
          {"\"1.5\"", true, 0.0f, kNotNumber},
          {"true", true, 0.0f, kNotNumber},
          {"{}", true, 0.0f, kNotNumber},
      },
      2.5f);
}

TEST(JsonCursorTest, TextsAreCopiedByteForByte) {
  const std::string kNotString = "not string. (path:v)";
  Check<std::string>(
      {
          {"", false, "old", ""},
          {"\"abc\"", true, "abc", ""},
          {"\"\"", true, "", ""},
          {"\"a\\u0000b\"", true, std::string("a\0b", 3), ""},
          {"null", true, "old", ""},  // present, value kept
          {"5", true, "", kNotString},
          {"false", true, "", kNotString},
          {"[\"a\"]", true, "", kNotString},
      },
      std::string("old"));
}

TEST(JsonCursorTest, TextListsFollowTheArray) {
  const std::vector<std::string> old = {"x", "y", "z"};
  // From x,y,z, the array [a,null,c,null] gives a, then y (null keeps the entry), then c and an
  // empty fourth entry. The last row shows that an element's error names v[1].
  Check<std::vector<std::string>>(
      {
          {"", false, old, ""},
          {"[\"a\"]", true, {"a"}, ""},  // surplus entries dropped
          {"[\"a\",null,\"c\",null]",
           true,
           {"a", "y", "c", ""},
           ""},  // null keeps; new start empty
          {"[]", true, {}, ""},
          {"null", true, {}, ""},
          {"\"a\"", true, {}, "not array. (path:v)"},
          {"[\"a\",1]", true, {}, "not string. (path:v[1])"},
      },
      old);
}

// A member of null or of an absent value is absent, while a member of an array raises "not object"
// with the array's path a.
TEST(JsonCursorTest, MembersOfNullAreAbsentAndOfOtherValuesAnError) {
  const JsonDocument doc = ParseJsonText(R"({"n":null,"a":[1],"o":{"k":1}})");
  const JsonCursor root(&doc);
  EXPECT_TRUE(root.Member("n").Member("k").IsAbsent());
  EXPECT_TRUE(root.Member("missing").Member("k").IsAbsent());
  EXPECT_FALSE(root.Member("o").Member("k").IsAbsent());
  EXPECT_TRUE(root.Member("o").Member("other").IsAbsent());
  try {
    root.Member("a").Member("k");
    FAIL();
  } catch (const JsonError& e) {
    EXPECT_STREQ(e.what(), "not object. (path:a)");
  }
  // An element past the end is absent rather than an error.
  EXPECT_TRUE(root.Member("a").Element(1).IsAbsent());
  EXPECT_FALSE(root.Member("a").Element(0).IsAbsent());
}

TEST(JsonCursorTest, MandatoryMembersNameTheMissingKey) {
  const JsonDocument doc = ParseJsonText(R"({"data":{"items":[{"id":1}]}})");
  const JsonCursor root(&doc);
  // Returns the error text, or "(found)" when read raises nothing.
  const auto missing = [&](auto read) -> std::string {
    try {
      read();
    } catch (const JsonError& e) {
      return e.what();
    }
    return "(found)";
  };
  EXPECT_EQ(missing([&] { root.Member("code", true); }), "mandatory key not found. (path:code)");
  EXPECT_EQ(missing([&] { root.Member("data").Member("vips", true); }),
            "mandatory key not found. (path:data.vips)");
  EXPECT_EQ(missing([&] { root.Member("data").Member("items").Element(0).Member("name", true); }),
            "mandatory key not found. (path:data.items[0].name)");
  EXPECT_EQ(missing([&] { root.Member("data").Member("items").Element(0).Member("id", true); }),
            "(found)");
  // A mandatory member of null is missing as well.
  const JsonDocument null = ParseJsonText("null");
  // Mandatory still raises under a null root, with the bare key as the path.
  EXPECT_EQ(missing([&] { JsonCursor(&null).Member("k", true); }),
            "mandatory key not found. (path:k)");
}

// Keys are joined with dots and indices go in brackets with no dot before them; the root's path is
// empty.
TEST(JsonCursorTest, PathsRunFromTheRootDown) {
  const JsonDocument doc = ParseJsonText(R"([{"a":{"b":[0,[1]]}}])");
  const JsonCursor root(&doc);
  const JsonCursor first = root.Element(0);
  const JsonCursor a = first.Member("a");
  const JsonCursor b = a.Member("b");
  const JsonCursor inner = b.Element(1);
  EXPECT_EQ(root.Path(), "");
  EXPECT_EQ(first.Path(), "[0]");
  EXPECT_EQ(a.Path(), "[0].a");
  // inner is b[1], and its element 0 adds [0].
  EXPECT_EQ(inner.Element(0).Path(), "[0].a.b[1][0]");
}

}  // namespace
}  // namespace lanterna
