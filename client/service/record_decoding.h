// Decoding a record in place, member by member in its field order, with the
// typed reads of JsonCursor. Used by the records' Decode functions.
#pragma once

#include "client/service/json_cursor.h"
#include "client/service/record_fields.h"

namespace lanterna {

template <class Field>
[[nodiscard]] bool ReadField(const JsonCursor& member, Field& field) {
  if constexpr (ServiceRecord<Field>) {
    return Decode(member, field);  // a nested record: absent leaves it as it is
  } else {
    return member.Read(field);
  }
}

// Returns whether any member was present.
template <ServiceRecord Record>
[[nodiscard]] bool DecodeFields(const JsonCursor& cursor, Record& record) {
  bool present = false;
  ForEachField(record, [&](FieldName name, auto& field) {
    if (name.parent.empty()) {
      present |= ReadField(cursor.Member(name.key), field);
    } else {
      const JsonCursor parent = cursor.Member(name.parent);
      present |= ReadField(parent.Member(name.key), field);
    }
  });
  return present;
}

}  // namespace lanterna
