/*
 * Computes zlib's crc32 over a string view of any length by feeding it in pieces of at most
 * 0x40000000 bytes, carrying the running value from one piece to the next.
 */
#include "client/device/crc.h"

#include <zlib.h>

namespace lanterna {

uint32_t ZlibCrc32(uint32_t start, std::string_view data) {
  uLong crc = start;
  const auto* bytes = reinterpret_cast<const Bytef*>(data.data());
  size_t left = data.size();
  while (left > 0) {
    const uInt piece = left > 0x40000000u ? 0x40000000u : static_cast<uInt>(left);
    crc = crc32(crc, bytes, piece);
    bytes += piece;
    left -= piece;
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace lanterna
