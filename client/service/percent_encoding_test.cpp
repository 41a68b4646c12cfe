/*
 * Checks that only letters, digits and - . _ ~ pass through unchanged, that multi-byte and NUL
 * bytes become %XX, and that pairs keep their order and their empty values.
 */
#include "client/service/percent_encoding.h"

#include <gtest/gtest.h>

namespace lanterna {
namespace {

TEST(PercentEncodingTest, KeepsOnlyUnreservedBytes) {
  EXPECT_EQ(PercentEncode("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(PercentEncode("a b+c&d=e/f?"), "a%20b%2Bc%26d%3De%2Ff%3F");
  EXPECT_EQ(PercentEncode("\xE7\x81\xAF"), "%E7%81%AF");
  // The string is built with an explicit length so that the leading NUL counts as input.
  EXPECT_EQ(PercentEncode(std::string("\0\xFF", 2)), "%00%FF");
}

TEST(PercentEncodingTest, JoinsPairsInOrderAndKeepsEmptyValues) {
  EXPECT_EQ(EncodePairs({{"channel", "main"}, {"hwid", "ab"}, {"openid", ""}}),
            "channel=main&hwid=ab&openid=");
  EXPECT_EQ(EncodePairs({{"z", "1"}, {"a b", "&"}}), "z=1&a%20b=%26");
  EXPECT_EQ(EncodePairs({}), "");
}

}  // namespace
}  // namespace lanterna
