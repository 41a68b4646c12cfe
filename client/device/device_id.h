// The device identifier derived from the machine string.
#pragma once

#include <string>

namespace lanterna {

// The machine string with the version suffix "_VER_3.0": the text that is
// hashed, stored as the client's hardware value and shown to support.
std::string HardwareString(const std::string& machineString);

// MD5 of the hardware text as 32 lowercase hexadecimal digits.
std::string DeviceIdFromHardware(const std::string& hardwareWithSuffix);

// The "Verify" value given to pages: the standard CRC-32 of the hardware text
// as 8 lowercase hexadecimal digits.
std::string VerifyChecksum(const std::string& hardwareWithSuffix);

}  // namespace lanterna
