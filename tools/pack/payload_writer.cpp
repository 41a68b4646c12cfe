/*
 * Builds the bytes appended to a base file so that it carries the given members. Each member's
 * data is appended and scrambled in place, while its absolute offset, size, CRC and name are kept
 * as a directory entry. The entries are then encoded, scrambled and appended in reverse order, and
 * the header is appended last without scrambling.
 */
#include "tools/pack/payload_writer.h"

#include <limits>
#include <stdexcept>

namespace lanterna {

std::string BuildPayload(uint64_t baseSize, const std::vector<PayloadMember>& members,
                         const PayloadKey& key) {
  std::string out;
  std::vector<ArchiveEntry> entries;
  for (const PayloadMember& member : members) {
    // The name must leave room in the fixed-size name field and hold no zero byte of its own.
    if (member.name.size() >= kArchiveNameSize || member.name.find('\0') != std::string::npos) {
      throw std::runtime_error("member name too long or not plain text: " + member.name);
    }
    // Offsets count from the start of the base file: with baseSize 1000, a 10-byte first member
    // lies at 1000 and the next at 1010.
    const uint64_t offset = baseSize + out.size();
    // The end of each block must fit in the 32-bit offset and size fields.
    if (offset + member.data.size() > std::numeric_limits<uint32_t>::max()) {
      throw std::runtime_error("member data would lie beyond 4 GiB: " + member.name);
    }
    ArchiveEntry entry;
    entry.offset = static_cast<uint32_t>(offset);
    entry.size = static_cast<uint32_t>(member.data.size());
    // The CRC is taken over the data before it is scrambled.
    entry.crc = Crc32(member.data.data(), member.data.size());
    member.name.copy(entry.name.data(), member.name.size());
    entries.push_back(entry);

    // Only the bytes just appended are scrambled, so `at` is taken before the append.
    const size_t at = out.size();
    out += member.data;
    Scramble(reinterpret_cast<uint8_t*>(out.data() + at), member.data.size(), key);
  }
  // Entry 0 ends where the header begins, so the directory is written last entry first.
  for (size_t i = entries.size(); i-- > 0;) {
    uint8_t raw[kArchiveEntrySize];
    entries[i].Encode(raw);
    Scramble(raw, sizeof raw, key);
    out.append(reinterpret_cast<const char*>(raw), sizeof raw);
  }
  ArchiveHeader header;
  header.marker = kArchiveMarker;
  header.count = static_cast<uint32_t>(entries.size());
  // The CRC is computed only once marker and count hold their final values.
  header.crc = header.ComputeCrc();
  uint8_t raw[kArchiveHeaderSize];
  header.Encode(raw);
  out.append(reinterpret_cast<const char*>(raw), sizeof raw);
  return out;
}

}  // namespace lanterna
