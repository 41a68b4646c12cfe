// A position in a parsed document and the typed reads every record decoder
// uses. Reads never add a field that is absent and never clear one that is
// absent; a value of the wrong type raises JsonError naming what was expected
// and the cursor's path, e.g. "not number. (path:data.items[2].price)".
//
// A cursor refers to its parent, so it must not outlive the cursor it was
// reached from (decoders keep them on the stack).
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "client/service/json_document.h"

namespace lanterna {

class JsonCursor {
 public:
  // The root cursor of a document or value; nullptr makes an absent root.
  explicit JsonCursor(const JsonValue* root) : value_(root) {}

  // A null value has no members; a value that is neither null nor an
  // object raises "not object"; a missing member is absent unless mandatory,
  // then "mandatory key not found" is raised with the key appended to the path.
  JsonCursor Member(std::string_view key, bool mandatory = false) const {
    // Decoders ask for members in the order the service writes them, so the
    // member after the one found last is tried first, here; the search over
    // the whole object and the errors are FindMember's.
    if (value_ != nullptr && value_->IsObject() && nextMember_ < value_->MemberCount()) {
      const auto& next = value_->MemberBegin()[nextMember_];
      if (NameIs(next.name, key)) {
        ++nextMember_;
        return JsonCursor(this, key, -1, &next.value);
      }
    }
    return FindMember(key, mandatory);
  }
  // The element at index (absent when there is none).
  JsonCursor Element(size_t index) const;

  bool IsAbsent() const { return value_ == nullptr; }
  const JsonValue* Value() const { return value_; }
  // "data.items[2].price"; empty for the root.
  std::string Path() const;
  // Raises JsonError("<what>. (path:<path>)"), e.g. "not string".
  [[noreturn]] void Fail(std::string_view what) const;

  // Typed reads of this cursor's value. Each returns whether a value was
  // present; an absent value leaves the field as it was.
  //
  // Integers (16 or 32 bits): any JSON integer gives its low-order bits, null
  // gives 0; anything else raises "not integer".
  template <std::integral T>
  requires(!std::same_as<T, bool> && sizeof(T) <= 4) bool Read(T& field) const {
    uint32_t bits = 0;
    if (!ReadIntegerBits(bits))
      return false;
    field = static_cast<T>(static_cast<std::make_unsigned_t<T>>(bits));
    return true;
  }
  // true/false, or an integer within signed 64 bits (non-zero is true); null
  // gives false; anything else raises "not bool or integer".
  bool Read(bool& field) const;
  // Any number, rounded to single precision; null gives 0; anything else
  // raises "not number".
  bool Read(float& field) const;
  // A string's bytes exactly (zero bytes included); null keeps the field but
  // counts as present; anything else raises "not string".
  bool Read(std::string& field) const;
  // Lists follow an array's length (surplus entries dropped, new ones start
  // empty) and decode each entry in place; null empties the list; anything
  // else raises "not array".
  bool Read(std::vector<std::string>& list) const;
  // Records are decoded in place with their Decode(const JsonCursor&, Record&).
  template <class Record>
  bool Read(std::vector<Record>& list) const;

  // Shorthand for Member(key).Read(field).
  template <class Field>
  bool Read(std::string_view key, Field& field) const {
    return Member(key).Read(field);
  }

 private:
  JsonCursor(const JsonCursor* parent, std::string_view key, int64_t index, const JsonValue* value)
      : parent_(parent), key_(key), index_(index), value_(value) {}

  static bool NameIs(const JsonValue& name, std::string_view key) {
    return name.GetStringLength() == key.size() &&
           (key.empty() || std::memcmp(name.GetString(), key.data(), key.size()) == 0);
  }
  JsonCursor FindMember(std::string_view key, bool mandatory) const;
  void AppendPath(std::string& out) const;
  // The low-order 32 bits of an integer; null reads as 0.
  bool ReadIntegerBits(uint32_t& bits) const;
  // For list reads: true when the value is an array to decode element-wise.
  bool PrepareList(bool& present, size_t& size) const;

  const JsonCursor* parent_ = nullptr;
  std::string_view key_;
  int64_t index_ = -1;
  const JsonValue* value_ = nullptr;
  // Where the next member search starts; a lookup cache only.
  mutable rapidjson::SizeType nextMember_ = 0;
};

template <class Record>
bool JsonCursor::Read(std::vector<Record>& list) const {
  bool present = false;
  size_t size = 0;
  if (!PrepareList(present, size)) {
    if (present)
      list.clear();
    return present;
  }
  list.resize(size);
  for (size_t i = 0; i < size; ++i)
    (void)Decode(Element(i), list[i]);  // an element without members stays an empty entry
  return true;
}

}  // namespace lanterna
