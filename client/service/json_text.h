// Parsing a text and decoding its root into a record in one step.
#pragma once

#include <string_view>

#include "client/service/json_cursor.h"
#include "client/service/json_document.h"

namespace lanterna {

// Raises JsonError for malformed text or a member of the wrong type; fields
// decoded before the fault keep their new values.
template <class Record>
[[nodiscard]] bool DecodeJsonText(std::string_view text, Record& record) {
  const JsonDocument doc = ParseJsonText(text);
  return Decode(JsonCursor(&doc), record);
}

}  // namespace lanterna
