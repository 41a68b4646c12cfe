// The signed-in user's membership, as the service and the login page hand it
// over and as pages read it back.
#pragma once

#include <cstdint>
#include <string>

#include "client/service/json_cursor.h"

namespace lanterna {

class JsonWriter;

struct MemberInfo {
  uint32_t status = 0;
  std::string name;
  uint32_t type = 0;
  uint32_t dltotal = 0;
  uint32_t total = 0;
  std::string expire_at;

  bool operator==(const MemberInfo&) const = default;
};

// Decodes in place; returns whether any member was present.
bool Decode(const JsonCursor& cursor, MemberInfo& info);

// {"status":..,"name":..,"type":..,"dltotal":..,"total":..,"expire_at":..}
void Write(JsonWriter& writer, const MemberInfo& info);
std::string WriteMemberInfo(const MemberInfo& info);

}  // namespace lanterna
