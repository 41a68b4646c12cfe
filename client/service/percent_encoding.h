// Query strings and form bodies: key=value pairs joined with "&", every byte
// but ASCII letters, digits and - . _ ~ written as %XX (uppercase hex).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanterna {

// Pairs are sent in the order they stand.
using ParamList = std::vector<std::pair<std::string, std::string>>;

std::string PercentEncode(std::string_view bytes);
std::string EncodePairs(const ParamList& pairs);

}  // namespace lanterna
