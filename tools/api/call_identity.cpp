#include "tools/api/call_identity.h"

namespace lanterna::api_tool {

ClientInfo DefaultCallIdentity() {
  return ClientInfo{};
}

}  // namespace lanterna::api_tool
