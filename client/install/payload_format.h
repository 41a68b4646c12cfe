// Layout of the archive appended to the client's executable. Shared by the reader in
// the client and by lanterna-pack, which builds the archive.
//
// Read backwards from the end of the file: the 24-byte header (marker, CRC, entry
// count) is preceded by the directory, count entries of 84 bytes stored back to back
// in reverse order (entry 0 ends where the header begins). Member data blocks lie
// anywhere before, addressed by absolute 32-bit offsets. Directory entries and member
// data are scrambled with the 8-byte payload key; the header is not.
#pragma once

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lanterna {

inline constexpr std::array<uint8_t, 8> kArchiveMarker = {0x10, 0x23, 0x58, 0x66,
                                                          0x17, 0x05, 0x30, 0x24};
inline constexpr size_t kArchiveHeaderSize = 24;
inline constexpr size_t kArchiveEntrySize = 84;
inline constexpr size_t kArchiveNameSize = 64;
// The marker search looks at most this far back from the end of the file.
inline constexpr int64_t kMarkerSearchLimit = 81920;

using PayloadKey = std::array<uint8_t, 8>;

namespace detail {
constexpr uint8_t HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return static_cast<uint8_t>(c - '0');
  if (c >= 'a' && c <= 'f')
    return static_cast<uint8_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F')
    return static_cast<uint8_t>(c - 'A' + 10);
  throw "payload key: not a hexadecimal digit";  // fails the constant evaluation
}
constexpr PayloadKey ParseKey(std::string_view hex) {
  if (hex.size() != 16)
    throw "payload key: 16 hexadecimal digits expected";
  PayloadKey key{};
  for (size_t i = 0; i < key.size(); ++i) {
    key[i] = static_cast<uint8_t>(HexDigit(hex[2 * i]) << 4 | HexDigit(hex[2 * i + 1]));
  }
  return key;
}
}  // namespace detail

// The build's key (CMake cache variable LANTERNA_PAYLOAD_KEY, 16 hex digits, first
// byte first). The packer and the client are built with the same value.
#ifndef LANTERNA_PAYLOAD_KEY_HEX
#error "LANTERNA_PAYLOAD_KEY_HEX must be defined by the build (link lanterna_payload_format)"
#endif
inline constexpr PayloadKey kPayloadKey = detail::ParseKey(LANTERNA_PAYLOAD_KEY_HEX);

// XORs byte i of the buffer with key byte (i mod 8); the key restarts at the
// buffer's first byte. Scrambling and descrambling are the same operation.
inline void Scramble(uint8_t* data, size_t size, const PayloadKey& key) {
  for (size_t i = 0; i < size; ++i)
    data[i] ^= key[i % key.size()];
}

// The IEEE 802.3 CRC-32 (zlib's crc32), for buffers of any length.
inline uint32_t Crc32(const void* data, size_t size, uint32_t crc = 0) {
  return static_cast<uint32_t>(crc32_z(crc, static_cast<const Bytef*>(data), size));
}

inline uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void WriteLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The 24-byte header, not scrambled.
struct ArchiveHeader {
  std::array<uint8_t, 8> marker{};
  uint32_t crc = 0;    // CRC-32 of header bytes 12 to 23
  uint32_t count = 0;  // number of directory entries
  std::array<uint8_t, 8> reserved{};

  static ArchiveHeader Decode(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;
  // The CRC the header's bytes 12 to 23 call for.
  uint32_t ComputeCrc() const;
};

// One 84-byte directory entry, as it reads after descrambling.
struct ArchiveEntry {
  std::array<uint8_t, 8> reserved{};
  uint32_t offset = 0;  // start of the member's data, from the start of the file
  uint32_t size = 0;    // length of the member's data
  uint32_t crc = 0;     // CRC-32 of the descrambled data
  std::array<char, kArchiveNameSize> name{};  // narrow text, zero-terminated within the field

  static ArchiveEntry Decode(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;
  // The name up to its terminating zero; false when the field holds no zero.
  [[nodiscard]] bool Name(std::string_view& out) const;
};

}  // namespace lanterna
