/*
 * Decodes the two envelope answers in place through the shared DecodeFields, reporting whether any
 * member was present.
 */
#include "client/service/api_envelope.h"

#include "client/service/record_decoding.h"

namespace lanterna {

bool Decode(const JsonCursor& cursor, ApiEnvelope& envelope) {
  return DecodeFields(cursor, envelope);
}

bool Decode(const JsonCursor& cursor, MembershipAnswer& answer) {
  return DecodeFields(cursor, answer);
}

}  // namespace lanterna
