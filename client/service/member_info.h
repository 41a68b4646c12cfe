// The signed-in user's membership, as the service and the login page hand it
// over and as pages read it back.
#pragma once

#include <cstdint>
#include <string>

#include "client/service/json_cursor.h"
#include "client/service/record_fields.h"

namespace lanterna {

struct MemberInfo {
  uint32_t status = 0;
  std::string name;
  uint32_t type = 0;
  uint32_t dltotal = 0;
  uint32_t total = 0;
  std::string expire_at;

  bool operator==(const MemberInfo&) const = default;
};

template <class Self, class Visit>
requires std::same_as<std::remove_const_t<Self>, MemberInfo>
void ForEachField(Self& info, Visit&& visit) {
  visit("status", info.status);
  visit("name", info.name);
  visit("type", info.type);
  visit("dltotal", info.dltotal);
  visit("total", info.total);
  visit("expire_at", info.expire_at);
}

// Decodes in place; returns whether any member was present.
[[nodiscard]] bool Decode(const JsonCursor& cursor, MemberInfo& info);

// The text handed to pages:
// {"status":..,"name":..,"type":..,"dltotal":..,"total":..,"expire_at":..}
std::string WriteMemberInfo(const MemberInfo& info);

}  // namespace lanterna
