/*
 * Checks the suffix and both hashes against known values: the MD5 and CRC-32 of "abc" and of the
 * empty string.
 */
#include "client/device/device_id.h"

#include <gtest/gtest.h>

namespace lanterna {
namespace {

TEST(DeviceIdTest, HashesTheMachineStringWithItsVersionSuffix) {
  EXPECT_EQ(HardwareString("\n\n\n\n"), "\n\n\n\n_VER_3.0");
  EXPECT_EQ(DeviceIdFromHardware("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(DeviceIdFromHardware(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(DeviceIdTest, VerifyIsTheStandardCrcInEightLowercaseDigits) {
  EXPECT_EQ(VerifyChecksum("abc"), "352441c2");
  EXPECT_EQ(VerifyChecksum(""), "00000000");
}

}  // namespace
}  // namespace lanterna
