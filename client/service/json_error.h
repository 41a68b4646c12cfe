// The one error the JSON layer raises: malformed text or a member of the wrong
// type. Callers treat it as an unusable answer; it never ends the process.
#pragma once

#include <stdexcept>
#include <string>

namespace lanterna {

class JsonError : public std::runtime_error {
 public:
  explicit JsonError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace lanterna
