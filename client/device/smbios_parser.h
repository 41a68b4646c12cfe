// Walks the structures of a raw SMBIOS table.
//
// The raw table is the 8-byte header (calling-method flag, major version,
// minor version, DMI revision, 32-bit little-endian table length) followed by
// the structure table. No read ever goes past the last byte of the table:
// fields beyond it read as zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lanterna {

inline constexpr size_t kRawSmbiosHeaderSize = 8;

class SmbiosParser {
 public:
  SmbiosParser(const uint8_t* raw, size_t size);

  // False when the buffer holds no header or the version is not supported
  // (below 2.0, or 2.9 to 2.255); then no structure is produced.
  bool Accepted() const { return table_ != nullptr; }
  // Major * 256 + minor, with 3.0 and above clamped to 0x0300.
  uint16_t Version() const { return version_; }

  // Moves to the next structure; false when the walk has ended (end of the
  // table, a missing terminator, or a type-127 structure).
  [[nodiscard]] bool Next();

  uint8_t Type() const { return Byte(0); }
  uint8_t Length() const { return Byte(1); }
  uint16_t Handle() const { return Word(2); }

  // Fields of the current structure at an offset from its start.
  uint8_t Byte(size_t offset) const;
  uint16_t Word(size_t offset) const;
  // String number n of the current structure's set; 0 or a number beyond the
  // strings present gives the empty string. Raw bytes, unconverted.
  std::string_view String(uint8_t number) const;
  // The string whose number is the byte at offset.
  std::string_view StringAt(size_t offset) const { return String(Byte(offset)); }

 private:
  const uint8_t* table_ = nullptr;
  size_t length_ = 0;
  uint16_t version_ = 0;
  size_t current_ = 0;
  bool started_ = false;
  bool ended_ = false;
};

}  // namespace lanterna
