// A record as compact JSON: an object with its fields under their member keys
// in field order, nested records and lists included (members read from an
// answer's "data" are written beside the others, as the record keeps them).
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "client/service/json_writer.h"
#include "client/service/record_fields.h"

namespace lanterna {

template <ServiceRecord Record>
void WriteRecord(JsonWriter& writer, const Record& record);

template <class Field>
void WriteField(JsonWriter& writer, const Field& field) {
  if constexpr (std::is_same_v<Field, bool>) {
    writer.Bool(field);
  } else if constexpr (std::is_integral_v<Field>) {
    writer.Integer(field);
  } else if constexpr (std::is_same_v<Field, float>) {
    writer.Float(field);
  } else if constexpr (std::is_same_v<Field, std::string>) {
    writer.String(field);
  } else if constexpr (ServiceRecord<Field>) {
    WriteRecord(writer, field);
  } else {
    writer.StartArray();
    for (const auto& entry : field)
      WriteField(writer, entry);
    writer.EndArray();
  }
}

template <ServiceRecord Record>
void WriteRecord(JsonWriter& writer, const Record& record) {
  writer.StartObject();
  ForEachField(record, [&](FieldName name, const auto& field) {
    writer.Key(name.key);
    WriteField(writer, field);
  });
  writer.EndObject();
}

template <ServiceRecord Record>
std::string WriteRecord(const Record& record) {
  JsonWriter writer;
  WriteRecord(writer, record);
  return writer.Take();
}

}  // namespace lanterna
