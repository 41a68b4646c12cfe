// The moment the executable was linked. Every executable that links this file
// carries a small section, ".lanterna_link_time", that a build step fills with
// the link time (lanterna_record_link_time in CMake); it is read back here.
#pragma once

#include <ctime>

namespace lanterna {

// Seconds since 1970-01-01 UTC; 0 when the executable was not stamped.
std::time_t ExecutableLinkTime();

}  // namespace lanterna
