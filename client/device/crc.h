// zlib's crc32 over a text of any length (zlib takes lengths as 32-bit).
#pragma once

#include <cstdint>
#include <string_view>

namespace lanterna {

// crc32(start, data) as zlib computes it: the standard CRC-32 when start is 0.
uint32_t ZlibCrc32(uint32_t start, std::string_view data);

}  // namespace lanterna
