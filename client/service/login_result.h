// What the login page hands over when the user has signed in.
#pragma once

#include <cstdint>
#include <string>

#include "client/service/json_cursor.h"
#include "client/service/member_info.h"
#include "client/service/record_fields.h"

namespace lanterna {

struct LoginResult {
  uint32_t code = 0;
  std::string message;
  std::string openid;   // "data"."openid"
  MemberInfo advanced;  // "data"."advanced"

  bool operator==(const LoginResult&) const = default;
};

template <class Self, class Visit>
requires std::same_as<std::remove_const_t<Self>, LoginResult>
void ForEachField(Self& result, Visit&& visit) {
  visit("code", result.code);
  visit("message", result.message);
  visit({"data", "openid"}, result.openid);
  visit({"data", "advanced"}, result.advanced);
}

// Decodes in place; returns whether any member was present.
[[nodiscard]] bool Decode(const JsonCursor& cursor, LoginResult& result);

}  // namespace lanterna
