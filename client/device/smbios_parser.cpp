/*
 * Implements a bounded cursor over a raw table's structures. The constructor checks the header and
 * clamps the table length to the bytes actually held. Next moves current_ past the formatted area
 * and the double-zero end of the string set. Byte, Word and String read the current structure and
 * yield zero or empty for anything at or beyond length_. Once ended_ is set, Next keeps returning
 * false.
 */
#include "client/device/smbios_parser.h"

namespace lanterna {
namespace {

constexpr uint8_t kEndOfTableType = 127;

// 2.0 to 2.8 and every 3.x or later pass; 2.9 gives 0x0209 and is refused, as is 1.9.
bool SupportedVersion(uint16_t version) {
  return (version >= 0x0200 && version <= 0x0208) || version >= 0x0300;
}

}  // namespace

SmbiosParser::SmbiosParser(const uint8_t* raw, size_t size) {
  if (raw == nullptr || size < kRawSmbiosHeaderSize) {
    return;
  }
  // Major in the high byte, minor in the low byte: 3.4 gives 0x0304, which is then stored as
  // 0x0300.
  const uint16_t version = static_cast<uint16_t>(raw[1] << 8 | raw[2]);
  if (!SupportedVersion(version)) {
    return;
  }
  version_ = version >= 0x0300 ? 0x0300 : version;
  const size_t declared = static_cast<size_t>(raw[4]) | static_cast<size_t>(raw[5]) << 8 |
                          static_cast<size_t>(raw[6]) << 16 | static_cast<size_t>(raw[7]) << 24;
  const size_t held = size - kRawSmbiosHeaderSize;
  // A header claiming 4096 bytes over a buffer holding 9 gives length_ 9, so no later read can
  // leave the buffer.
  length_ = declared < held ? declared : held;
  table_ = raw + kRawSmbiosHeaderSize;
}

bool SmbiosParser::Next() {
  if (!Accepted() || ended_) {
    return false;
  }
  size_t next = 0;
  // The first call starts at offset 0; later calls skip the current structure and its string set.
  if (started_) {
    // The string set begins after the formatted area and ends with two zero
    // bytes; the next structure follows them.
    size_t pos = current_ + Length();
    bool found = false;
    // pos + 1 < length_ keeps both bytes of the pair inside the table.
    while (pos + 1 < length_) {
      if (table_[pos] == 0 && table_[pos + 1] == 0) {
        found = true;
        break;
      }
      ++pos;
    }
    if (!found) {
      ended_ = true;
      return false;
    }
    next = pos + 2;
  }
  started_ = true;
  // An empty table, or a terminator ending exactly at the table end, ends the walk here.
  if (next >= length_) {
    ended_ = true;
    return false;
  }
  current_ = next;
  if (Type() == kEndOfTableType) {
    ended_ = true;
    return false;
  }
  return true;
}

uint8_t SmbiosParser::Byte(size_t offset) const {
  // After a successful Next, current_ < length_, so the subtraction cannot wrap. Before the first
  // Next, started_ is false and every field reads 0.
  if (!Accepted() || !started_ || offset >= length_ - current_) {
    return 0;
  }
  return table_[current_ + offset];
}

uint16_t SmbiosParser::Word(size_t offset) const {
  return static_cast<uint16_t>(Byte(offset) | Byte(offset + 1) << 8);
}

std::string_view SmbiosParser::String(uint8_t number) const {
  if (number == 0 || !Accepted() || !started_) {
    return {};
  }
  size_t pos = current_ + Length();
  for (uint8_t index = 1; pos < length_; ++index) {
    // A zero where a string would start marks the end of the set. The set may be empty, or this
    // may be the second zero of the terminator.
    if (table_[pos] == 0) {
      return {};  // the set ended before string number `number`
    }
    size_t end = pos;
    while (end < length_ && table_[end] != 0) {
      ++end;
    }
    if (index == number) {
      return {reinterpret_cast<const char*>(table_ + pos), end - pos};
    }
    pos = end + 1;
  }
  return {};
}

}  // namespace lanterna
