/*
 * Reduces strings to printable ASCII after dropping their leading white space, and tests prefixes
 * without regard to ASCII case.
 */
#include "client/device/text_clean.h"

namespace lanterna {
namespace {

bool IsCSpace(unsigned char c) {
  // '\t'..'\r' covers \t, \n, \v, \f and \r (0x09..0x0D), the set C's isspace uses in the C
  // locale.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

std::string CleanText(std::string_view text) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) {
    text = text.substr(0, nul);
  }
  size_t start = 0;
  while (start < text.size() && IsCSpace(static_cast<unsigned char>(text[start]))) {
    ++start;
  }
  std::string out;
  out.reserve(text.size() - start);
  for (char c : text.substr(start)) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u <= 0x7E) {
      out.push_back(c);
    }
  }
  return out;
}

std::string WideToCleanAnsi(WideStringView value) {
  if (value.empty()) {
    return "None";
  }
  return CleanText(WideToAnsi(value));
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // An empty prefix gives false here, whereas a plain starts_with would give true.
  if (text.empty() || prefix.empty() || text.size() < prefix.size()) {
    return false;
  }
  return EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace lanterna
