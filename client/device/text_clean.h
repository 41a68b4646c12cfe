// Text cleaning shared by the disk and adapter sources of the machine string.
#pragma once

#include <string>
#include <string_view>

#include "client/platform/text.h"

namespace lanterna {

// Drops the leading run of white space (space, \t, \n, \v, \f, \r), then every
// byte that is not printable ASCII (0x20..0x7E) wherever it stands. Trailing
// spaces stay. Stops at the first NUL, as the value is a C string.
std::string CleanText(std::string_view text);

// Empty gives "None"; otherwise the ANSI form of the value, cleaned.
std::string WideToCleanAnsi(WideStringView value);

// True when both are non-empty and text begins with prefix (ASCII letters
// compared without regard to case).
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace lanterna
