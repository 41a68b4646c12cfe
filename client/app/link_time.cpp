#include "client/app/link_time.h"

#include <cstddef>

namespace lanterna {
namespace {

// Filled after linking with the decimal link time followed by spaces (the step
// fills the whole section, whatever its size). volatile: the compiler must not
// fold the placeholder into the code.
constexpr size_t kStampChars = 32;
__attribute__((section(".lanterna_link_time"), used,
               aligned(8))) volatile const char kLinkTime[kStampChars] = "0";

}  // namespace

std::time_t ExecutableLinkTime() {
  unsigned long long seconds = 0;
  for (size_t i = 0; i < kStampChars; ++i) {
    const char c = kLinkTime[i];
    if (c < '0' || c > '9')
      break;
    seconds = seconds * 10 + static_cast<unsigned>(c - '0');
  }
  return static_cast<std::time_t>(seconds);
}

}  // namespace lanterna
