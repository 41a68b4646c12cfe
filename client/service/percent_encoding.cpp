/*
 * Percent-encodes bytes and joins key=value pairs with "&". EncodePairs runs PercentEncode over
 * each key and each value, so an "=" or "&" inside them is escaped and never splits a pair.
 */
#include "client/service/percent_encoding.h"

namespace lanterna {
namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

}  // namespace

std::string PercentEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    // The cast to unsigned makes bytes from 0x80 up shift to 8 through F instead of to a negative
    // index into kHex.
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      // The high nibble comes first, then the low one: byte 0x2B gives "2" and "B", so "+" becomes
      // "%2B".
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string EncodePairs(const ParamList& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty())
      out += '&';
    out += PercentEncode(key);
    out += '=';
    out += PercentEncode(value);
  }
  return out;
}

}  // namespace lanterna
