// Records as script values for pages: objects with their fields in field order
// (32-bit integers, single-precision numbers, strings from the ANSI code page),
// lists as new arrays from index 0. Every read builds new values.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "client/service/record_fields.h"
#include "client/web/script_object.h"

namespace lanterna {

template <class Field>
jsValue ScriptValueOf(const ScriptCall& call, const Field& field);

template <ServiceRecord Record>
jsValue ScriptObjectOf(const ScriptCall& call, const Record& record) {
  const jsValue object = call.engine.jsEmptyObject(call.es);
  ForEachField(record, [&](FieldName name, const auto& field) {
    const std::string key(name.key);
    call.engine.jsSet(call.es, object, key.c_str(), ScriptValueOf(call, field));
  });
  return object;
}

template <class Field>
jsValue ScriptValueOf(const ScriptCall& call, const Field& field) {
  if constexpr (std::is_same_v<Field, bool>) {
    return call.Bool(field);
  } else if constexpr (std::is_integral_v<Field>) {
    return call.engine.jsInt(static_cast<int>(field));
  } else if constexpr (std::is_same_v<Field, float>) {
    return call.engine.jsFloat(field);
  } else if constexpr (std::is_same_v<Field, std::string>) {
    return call.String(field);
  } else if constexpr (ServiceRecord<Field>) {
    return ScriptObjectOf(call, field);
  } else {
    const jsValue array = call.engine.jsEmptyArray(call.es);
    int index = 0;
    for (const auto& entry : field)
      call.engine.jsSetAt(call.es, array, index++, ScriptValueOf(call, entry));
    return array;
  }
}

}  // namespace lanterna
