#include "client/service/api_envelope.h"

namespace lanterna {

bool Decode(const JsonCursor& cursor, ApiEnvelope& envelope) {
  bool present = cursor.Read("code", envelope.code);
  present |= cursor.Read("message", envelope.message);
  return present;
}

bool Decode(const JsonCursor& cursor, MembershipAnswer& answer) {
  bool present = cursor.Read("code", answer.code);
  present |= cursor.Read("message", answer.message);
  present |= Decode(cursor.Member("data"), answer.data);
  return present;
}

}  // namespace lanterna
