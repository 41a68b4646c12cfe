// Compact JSON text: no white space between tokens, members in the order they
// are given, strings byte for byte with quote, backslash and control
// characters escaped. Used for the loading dialog's argument, the settings file
// and the membership text handed to pages.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace lanterna {

class JsonWriter {
 public:
  JsonWriter() : writer_(buffer_) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  JsonWriter& StartObject();
  JsonWriter& EndObject();
  JsonWriter& StartArray();
  JsonWriter& EndArray();
  JsonWriter& Key(std::string_view key);

  JsonWriter& String(std::string_view text);
  JsonWriter& Bool(bool value);
  JsonWriter& Int(int64_t value);
  JsonWriter& Uint(uint64_t value);
  // The shortest decimal text that reads back as the same float; null for
  // infinities, which JSON cannot spell.
  JsonWriter& Float(float value);
  JsonWriter& Null();

  // Any integer type goes to Int or Uint by its signedness.
  template <std::integral T>
  requires(!std::same_as<T, bool>) JsonWriter& Integer(T value) {
    if constexpr (std::is_signed_v<T>) {
      return Int(value);
    } else {
      return Uint(value);
    }
  }

  // Key followed by a value.
  JsonWriter& Member(std::string_view key, std::string_view text) { return Key(key).String(text); }
  JsonWriter& Member(std::string_view key, const char* text) { return Key(key).String(text); }
  JsonWriter& Member(std::string_view key, const std::string& text) {
    return Key(key).String(text);
  }
  JsonWriter& Member(std::string_view key, bool value) { return Key(key).Bool(value); }
  JsonWriter& Member(std::string_view key, float value) { return Key(key).Float(value); }
  template <std::integral T>
  requires(!std::same_as<T, bool>) JsonWriter& Member(std::string_view key, T value) {
    return Key(key).Integer(value);
  }

  // The text written so far.
  std::string_view Text() const { return {buffer_.GetString(), buffer_.GetSize()}; }
  std::string Take() const { return std::string(Text()); }

 private:
  rapidjson::StringBuffer buffer_;
  rapidjson::Writer<rapidjson::StringBuffer> writer_;
};

}  // namespace lanterna
