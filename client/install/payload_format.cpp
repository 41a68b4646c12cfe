/*
 * Converts the archive header and directory entries between their fixed little-endian byte layouts
 * and the structs, and extracts an entry's zero-terminated name. Decode and Encode use the same
 * offsets, so encoding a decoded record gives back the same bytes.
 */
#include "client/install/payload_format.h"

#include <algorithm>
#include <cstring>

namespace lanterna {

ArchiveHeader ArchiveHeader::Decode(const uint8_t* bytes) {
  ArchiveHeader h;
  std::copy_n(bytes, 8, h.marker.begin());
  h.crc = ReadLe32(bytes + 8);
  h.count = ReadLe32(bytes + 12);
  std::copy_n(bytes + 16, 8, h.reserved.begin());
  return h;
}

void ArchiveHeader::Encode(uint8_t* bytes) const {
  std::copy(marker.begin(), marker.end(), bytes);
  WriteLe32(bytes + 8, crc);
  WriteLe32(bytes + 12, count);
  std::copy(reserved.begin(), reserved.end(), bytes + 16);
}

uint32_t ArchiveHeader::ComputeCrc() const {
  uint8_t bytes[kArchiveHeaderSize];
  Encode(bytes);
  // The CRC covers bytes 12 to 23 (count and reserved) and leaves out the marker and the crc
  // field, so the stored value never depends on itself: 24 - 12 = 12 bytes.
  return Crc32(bytes + 12, kArchiveHeaderSize - 12);
}

ArchiveEntry ArchiveEntry::Decode(const uint8_t* bytes) {
  ArchiveEntry e;
  std::copy_n(bytes, 8, e.reserved.begin());
  e.offset = ReadLe32(bytes + 8);
  e.size = ReadLe32(bytes + 12);
  e.crc = ReadLe32(bytes + 16);
  std::memcpy(e.name.data(), bytes + 20, kArchiveNameSize);
  return e;
}

void ArchiveEntry::Encode(uint8_t* bytes) const {
  std::copy(reserved.begin(), reserved.end(), bytes);
  WriteLe32(bytes + 8, offset);
  WriteLe32(bytes + 12, size);
  WriteLe32(bytes + 16, crc);
  std::memcpy(bytes + 20, name.data(), kArchiveNameSize);
}

bool ArchiveEntry::Name(std::string_view& out) const {
  // Only the first zero counts; a 64-byte field with no zero yields false.
  const auto* end = static_cast<const char*>(std::memchr(name.data(), 0, name.size()));
  if (!end)
    return false;
  out = std::string_view(name.data(), static_cast<size_t>(end - name.data()));
  return true;
}

}  // namespace lanterna
