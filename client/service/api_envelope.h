// The envelope every answer shares, {code, message, data}, for the answers
// whose payload is not a record of its own: startdl (code and message only)
// and isvip (a membership in "data").
#pragma once

#include <cstdint>
#include <string>

#include "client/service/json_cursor.h"
#include "client/service/member_info.h"
#include "client/service/record_fields.h"

namespace lanterna {

inline constexpr uint32_t kServiceCodeOk = 200;

struct ApiEnvelope {
  uint32_t code = 0;  // 200: success; anything else is a refusal
  std::string message;

  bool operator==(const ApiEnvelope&) const = default;
};

struct MembershipAnswer {
  uint32_t code = 0;
  std::string message;
  MemberInfo data;

  bool operator==(const MembershipAnswer&) const = default;
};

template <class Self, class Visit>
requires std::same_as<std::remove_const_t<Self>, ApiEnvelope>
void ForEachField(Self& envelope, Visit&& visit) {
  visit("code", envelope.code);
  visit("message", envelope.message);
}

template <class Self, class Visit>
requires std::same_as<std::remove_const_t<Self>, MembershipAnswer>
void ForEachField(Self& answer, Visit&& visit) {
  visit("code", answer.code);
  visit("message", answer.message);
  visit("data", answer.data);
}

// Each decodes in place and returns whether any member was present.
[[nodiscard]] bool Decode(const JsonCursor& cursor, ApiEnvelope& envelope);
[[nodiscard]] bool Decode(const JsonCursor& cursor, MembershipAnswer& answer);

}  // namespace lanterna
