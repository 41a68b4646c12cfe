// Text conversions between the client's encodings.
//
// Wide text is UTF-16 in char16_t units everywhere (engine records keep their
// byte layouts that way). The "system ANSI code page" is UTF-8 on Linux, so the
// ANSI conversions are identity; they stay named so the seams remain visible.
#pragma once

#include <string>
#include <string_view>

namespace lanterna {

using WideString = std::u16string;
using WideStringView = std::u16string_view;

// Invalid sequences become U+FFFD; nothing is dropped silently.
WideString Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(WideStringView wide);

// ANSI code page <-> UTF-8 / wide. Identity on Linux.
inline std::string Utf8ToAnsi(std::string_view utf8) {
  return std::string(utf8);
}
inline std::string AnsiToUtf8(std::string_view ansi) {
  return std::string(ansi);
}
inline WideString AnsiToWide(std::string_view ansi) {
  return Utf8ToWide(ansi);
}
inline std::string WideToAnsi(WideStringView wide) {
  return WideToUtf8(wide);
}

// ASCII-only case-insensitive comparison (the kit's control names, switches).
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);
bool EqualsIgnoreAsciiCase(WideStringView a, WideStringView b);

}  // namespace lanterna
