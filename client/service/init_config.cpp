/*
 * Decodes an InitConfig by passing the cursor and record to DecodeFields.
 */
#include "client/service/init_config.h"

#include "client/service/record_decoding.h"

namespace lanterna {

bool Decode(const JsonCursor& cursor, InitConfig& config) {
  return DecodeFields(cursor, config);
}

}  // namespace lanterna
