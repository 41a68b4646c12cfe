/*
 * Each call forwards one token to the RapidJSON writer, which appends it to the shared string
 * buffer and places the commas and colons between tokens. Every call returns the writer, so a
 * whole document can be written as one chain of calls.
 */
#include "client/service/json_writer.h"

#include <charconv>
#include <cmath>

namespace lanterna {

JsonWriter& JsonWriter::StartObject() {
  writer_.StartObject();
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  writer_.EndObject();
  return *this;
}

JsonWriter& JsonWriter::StartArray() {
  writer_.StartArray();
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  writer_.EndArray();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  writer_.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  writer_.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  writer_.Bool(value);
  return *this;
}

JsonWriter& JsonWriter::Int(int64_t value) {
  writer_.Int64(value);
  return *this;
}

JsonWriter& JsonWriter::Uint(uint64_t value) {
  writer_.Uint64(value);
  return *this;
}

JsonWriter& JsonWriter::Float(float value) {
  // NaN fails this check as well as the two infinities, so any non-finite float is written as
  // null.
  if (!std::isfinite(value))
    return Null();
  char text[32];
  // to_chars without a format gives the shortest text that reads back as the same float, so 12.3f
  // is written as 12.3 rather than as its longer exact value.
  const auto result = std::to_chars(text, text + sizeof text, value);
  // Writing the digits as a raw value of number type lets the writer add the separator before it,
  // as it does for any other value.
  writer_.RawValue(text, static_cast<size_t>(result.ptr - text), rapidjson::kNumberType);
  return *this;
}

JsonWriter& JsonWriter::Null() {
  writer_.Null();
  return *this;
}

}  // namespace lanterna
