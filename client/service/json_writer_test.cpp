/*
 * Checks the writer's text byte for byte: members stay in the order they were given, each integer
 * width is routed by its signedness, floats are written in shortest form with infinity as null,
 * and strings are escaped only where JSON requires it.
 */
#include "client/service/json_writer.h"

#include <limits>

#include <gtest/gtest.h>

namespace lanterna {
namespace {

TEST(JsonWriterTest, WritesCompactlyInTheOrderGiven) {
  JsonWriter w;
  w.StartObject()
      .Member("method", 1)
      .Member("z", true)
      .Member("a", "x")
      .Member("big", uint64_t{18446744073709551615u})
      .Member("neg", int16_t{-1})
      .Member("price", 12.3f)
      .Key("list")
      .StartArray()
      .Float(0.1f)
      .Float(std::numeric_limits<float>::infinity())
      .Null()
      .EndArray()
      .EndObject();
  EXPECT_EQ(w.Text(), R"({"method":1,"z":true,"a":"x","big":18446744073709551615,"neg":-1,)"
                      R"("price":12.3,"list":[0.1,null,null]})");
}

TEST(JsonWriterTest, EscapesOnlyQuoteBackslashAndControls) {
  JsonWriter w;
  // The explicit length of 10 carries the embedded zero byte and the three bytes after it; '/' and
  // the high bytes come out unescaped.
  w.String(std::string("\"\\/\n\t\x01\0\xE7\x81\xAF", 10));
  EXPECT_EQ(w.Text(), "\"\\\"\\\\/\\n\\t\\u0001\\u0000\xE7\x81\xAF\"");
}

}  // namespace
}  // namespace lanterna
