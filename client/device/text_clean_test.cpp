#include "client/device/text_clean.h"

#include <gtest/gtest.h>

namespace lanterna {
namespace {

TEST(CleanTextTest, DropsLeadingWhiteSpaceThenEveryUnprintableByte) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"  ST1000DM010", "ST1000DM010"},
      {"ST1000DM010   ", "ST1000DM010   "},
      {"\t\n\v\f\r WD", "WD"},
      {std::string("S3Z\x80\xff"
                   "1N",
                   7),
       "S3Z1N"},
      {"\x81  X", "  X"},  // 0x81 is not white space: the spaces after it stay
      {"A\tB\r\n", "AB"},
      // The edges of the printable range: 0x20 and 0x7E stay, 0x1F and 0x7F go.
      {"A\x1F \x7F~"
       "B",
       "A ~B"},
      {std::string("AB\0CD", 5), "AB"},
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CleanText(c.in), c.out) << c.in;
  }
}

TEST(CleanTextTest, WideValuesBecomeNoneWhenEmpty) {
  EXPECT_EQ(WideToCleanAnsi(u""), "None");
  EXPECT_EQ(WideToCleanAnsi(u"  Samsung SSD"), "Samsung SSD");
  EXPECT_EQ(WideToCleanAnsi(u"S\u00e9rie"), "Srie");
}

TEST(StartsWithNoCaseTest, NeedsBothTextsAndComparesAsciiWithoutCase) {
  EXPECT_TRUE(StartsWithNoCase("pci\\VEN_8086", "PCI"));
  EXPECT_TRUE(StartsWithNoCase("PCI", "pci"));
  EXPECT_FALSE(StartsWithNoCase("USB\\VID", "PCI"));
  EXPECT_FALSE(StartsWithNoCase("PC", "PCI"));
  EXPECT_FALSE(StartsWithNoCase("", "PCI"));
  EXPECT_FALSE(StartsWithNoCase("PCI", ""));
}

}  // namespace
}  // namespace lanterna
