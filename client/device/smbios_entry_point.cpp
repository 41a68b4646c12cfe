/*
 * Converts a firmware entry point and its structure table into the raw layout SmbiosParser reads.
 * That layout is a calling-method byte, major, minor, revision and a 32-bit little-endian length,
 * then the table bytes. ParseEntryPoint matches the buffer's anchor against kLayouts and reads
 * version, length and address from that layout's offsets, and Assemble writes the header.
 * RawTableFromFile also locates the table inside the same buffer at the entry point's address, and
 * copies buffers without any anchor unchanged.
 */
#include "client/device/smbios_entry_point.h"

#include <algorithm>
#include <string_view>

namespace lanterna {
namespace {

struct EntryPoint {
  uint8_t major = 0;
  uint8_t minor = 0;
  uint8_t revision = 0;
  uint64_t tableAddress = 0;
  uint64_t tableLength = 0;  // for "_SM3_" an upper bound
};

// Reads width bytes little-endian; for bytes 0x34 0x12 and width 2 the result is 0x1234.
// ParseEntryPoint checks minSize first so every offset read stays inside the buffer.
uint64_t Le(std::span<const uint8_t> b, size_t offset, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) {
    v |= static_cast<uint64_t>(b[offset + i]) << (8 * i);
  }
  return v;
}

bool HasAnchor(std::span<const uint8_t> b, std::string_view anchor) {
  return b.size() >= anchor.size() && std::equal(anchor.begin(), anchor.end(), b.begin());
}

// Where each kind of entry point keeps its fields. The legacy "_DMI_" one
// carries the version as one BCD byte (major in the high nibble).
struct EntryPointLayout {
  std::string_view anchor;
  size_t minSize;
  size_t major, minor, revision;
  size_t length, lengthWidth;
  size_t address, addressWidth;
  bool bcdVersion;
};

// Columns follow EntryPointLayout: anchor, minimum size, version offsets, length offset and width,
// address offset and width, BCD flag. The "_DMI_" row reads all three version fields from 0x0E, so
// 0x26 gives major 2, minor 6 and revision 0x26.
constexpr EntryPointLayout kLayouts[] = {
    {"_SM3_", 0x18, 0x07, 0x08, 0x09, 0x0C, 4, 0x10, 8, false},
    {"_SM_", 0x1F, 0x06, 0x07, 0x1E, 0x16, 2, 0x18, 4, false},
    {"_DMI_", 0x0F, 0x0E, 0x0E, 0x0E, 0x06, 2, 0x08, 4, true},
};

std::optional<EntryPoint> ParseEntryPoint(std::span<const uint8_t> b) {
  for (const EntryPointLayout& layout : kLayouts) {
    if (!HasAnchor(b, layout.anchor)) {
      continue;
    }
    // A recognised anchor on a buffer shorter than its layout ends the search with nullopt instead
    // of trying the remaining layouts.
    if (b.size() < layout.minSize) {
      return std::nullopt;
    }
    EntryPoint ep;
    ep.major = layout.bcdVersion ? b[layout.major] >> 4 : b[layout.major];
    ep.minor = layout.bcdVersion ? b[layout.minor] & 0x0F : b[layout.minor];
    ep.revision = b[layout.revision];
    ep.tableLength = Le(b, layout.length, layout.lengthWidth);
    ep.tableAddress = Le(b, layout.address, layout.addressWidth);
    return ep;
  }
  return std::nullopt;
}

bool HasAnyAnchor(std::span<const uint8_t> b) {
  for (const EntryPointLayout& layout : kLayouts) {
    if (HasAnchor(b, layout.anchor)) {
      return true;
    }
  }
  return false;
}

std::vector<uint8_t> Assemble(const EntryPoint& ep, std::span<const uint8_t> table) {
  std::vector<uint8_t> raw = {0, ep.major, ep.minor, ep.revision};
  // The length is clamped so it fits the 4-byte header field, and exactly that many table bytes
  // are copied, keeping header and body consistent.
  const auto length = static_cast<uint32_t>(std::min<size_t>(table.size(), UINT32_MAX));
  for (int i = 0; i < 4; ++i) {
    raw.push_back(static_cast<uint8_t>(length >> (8 * i)));
  }
  raw.insert(raw.end(), table.begin(), table.begin() + length);
  return raw;
}

}  // namespace

std::optional<std::vector<uint8_t>> RawTableFromEntryPoint(std::span<const uint8_t> entryPoint,
                                                           std::span<const uint8_t> table) {
  std::optional<EntryPoint> ep = ParseEntryPoint(entryPoint);
  if (!ep) {
    return std::nullopt;
  }
  return Assemble(*ep, table);
}

std::optional<std::vector<uint8_t>> RawTableFromFile(std::span<const uint8_t> file) {
  // With no anchor at the front, the file is taken to be in the raw layout already and is returned
  // as a copy.
  if (!HasAnyAnchor(file)) {
    return std::vector<uint8_t>(file.begin(), file.end());
  }
  std::optional<EntryPoint> ep = ParseEntryPoint(file);
  // The address is treated as an offset into the file. An address equal to the file size passes
  // and leaves an empty table.
  if (!ep || ep->tableAddress > file.size()) {
    return std::nullopt;
  }
  std::span<const uint8_t> table = file.subspan(static_cast<size_t>(ep->tableAddress));
  // The declared length only shrinks the table. When it exceeds the bytes after the address, the
  // table keeps just what the file holds.
  if (ep->tableLength < table.size()) {
    table = table.first(static_cast<size_t>(ep->tableLength));
  }
  return Assemble(*ep, table);
}

}  // namespace lanterna
