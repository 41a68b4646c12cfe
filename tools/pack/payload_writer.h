// Builds the archive the client reads from the end of its own executable:
// scrambled member data, the directory in reverse order, and the header last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/install/payload_format.h"

namespace lanterna {

struct PayloadMember {
  std::string name;  // at most 63 bytes
  std::string data;
};

// The bytes to append to a file of `baseSize` bytes so that it carries `members`
// (data blocks at absolute offsets from that file's start, then directory and
// header). Throws std::runtime_error when a name is too long or the data would
// reach past 4 GiB.
std::string BuildPayload(uint64_t baseSize, const std::vector<PayloadMember>& members,
                         const PayloadKey& key = kPayloadKey);

}  // namespace lanterna
