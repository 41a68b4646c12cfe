/*
 * Decodes a login result through the shared decoder that walks its ForEachField list.
 */
#include "client/service/login_result.h"

#include "client/service/record_decoding.h"

namespace lanterna {

bool Decode(const JsonCursor& cursor, LoginResult& result) {
  return DecodeFields(cursor, result);
}

}  // namespace lanterna
