// What one call to the service yields.
#pragma once

#include <cstdint>
#include <string>

namespace lanterna {

struct ApiResponse {
  int32_t status = 0;  // HTTP status; 0 when no HTTP answer arrived
  std::string text;    // the body exactly as received; empty when status is 0
};

// A usable answer has a status from 200 to 206 and at least 11 bytes; callers
// treat anything else as a failed call.
inline bool IsUsable(const ApiResponse& response) {
  return response.status >= 200 && response.status <= 206 && response.text.size() >= 11;
}

}  // namespace lanterna
