/*
 * Derives identifier values from the machine string. HardwareString appends the version suffix.
 * The MD5 device id and the CRC-32 Verify value are both computed over that suffixed text and
 * rendered as lowercase hex.
 */
#include "client/device/device_id.h"

#include <openssl/evp.h>

#include <cstdio>
#include <stdexcept>

#include "client/device/crc.h"

namespace lanterna {

std::string HardwareString(const std::string& machineString) {
  return machineString + "_VER_3.0";
}

std::string DeviceIdFromHardware(const std::string& hardwareWithSuffix) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // EVP_Digest returns 1 on success; any other result is thrown as an exception, and no partial id
  // is returned.
  if (EVP_Digest(hardwareWithSuffix.data(), hardwareWithSuffix.size(), digest, &size, EVP_md5(),
                 nullptr) != 1) {
    throw std::runtime_error("MD5 is not available");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    // The high nibble comes first, so byte 0x90 becomes "90".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0F];
  }
  return hex;
}

std::string VerifyChecksum(const std::string& hardwareWithSuffix) {
  // Nine bytes hold eight hex digits plus the terminator; %08x pads with zeros, so a CRC of 0
  // becomes "00000000".
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(ZlibCrc32(0, hardwareWithSuffix)));
  return text;
}

}  // namespace lanterna
