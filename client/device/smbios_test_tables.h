// Builds SMBIOS tables byte by byte for the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lanterna::testing {

// One structure: the formatted area (header included) and its string set.
class SmbiosStructure {
 public:
  // length = size of the formatted area, header included.
  SmbiosStructure(uint8_t type, uint8_t length, uint16_t handle = 0) : bytes_(length, 0) {
    bytes_[0] = type;
    bytes_[1] = length;
    bytes_[2] = static_cast<uint8_t>(handle);
    bytes_[3] = static_cast<uint8_t>(handle >> 8);
  }
  SmbiosStructure& Byte(size_t offset, uint8_t value) {
    bytes_.at(offset) = value;
    return *this;
  }
  SmbiosStructure& Word(size_t offset, uint16_t value) {
    bytes_.at(offset) = static_cast<uint8_t>(value);
    bytes_.at(offset + 1) = static_cast<uint8_t>(value >> 8);
    return *this;
  }
  SmbiosStructure& Strings(std::vector<std::string> strings) {
    strings_ = std::move(strings);
    return *this;
  }
  // Formatted area, strings each with their NUL, and the set's final NUL
  // (two NULs for a set without strings).
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out = bytes_;
    for (const std::string& s : strings_) {
      out.insert(out.end(), s.begin(), s.end());
      out.push_back(0);
    }
    if (strings_.empty()) {
      out.push_back(0);
    }
    out.push_back(0);
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<std::string> strings_;
};

inline std::vector<uint8_t> StructureTable(const std::vector<SmbiosStructure>& structures) {
  std::vector<uint8_t> table;
  for (const SmbiosStructure& s : structures) {
    std::vector<uint8_t> bytes = s.Bytes();
    table.insert(table.end(), bytes.begin(), bytes.end());
  }
  return table;
}

// The raw layout: 8-byte header, then the table. `declared` overrides the
// header's table length.
inline std::vector<uint8_t> RawTable(uint8_t major, uint8_t minor,
                                     const std::vector<uint8_t>& table, int64_t declared = -1) {
  const auto length = static_cast<uint32_t>(declared < 0 ? table.size() : declared);
  std::vector<uint8_t> raw = {0,
                              major,
                              minor,
                              0,
                              static_cast<uint8_t>(length),
                              static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(length >> 16),
                              static_cast<uint8_t>(length >> 24)};
  raw.insert(raw.end(), table.begin(), table.end());
  return raw;
}

}  // namespace lanterna::testing
