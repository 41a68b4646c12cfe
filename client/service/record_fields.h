// Every service record lists its JSON members once, in ForEachField next to
// the record: the decoders read them in that order and the writer writes
// them in that order.
//
//   template <class Self, class Visit>
//     requires std::same_as<std::remove_const_t<Self>, Record>
//   void ForEachField(Self& record, Visit&& visit) {
//     visit("code", record.code);
//     visit({"data", "wxpay"}, record.wxpay);  // "data"."wxpay"
//   }
#pragma once

#include <concepts>
#include <string_view>
#include <type_traits>

namespace lanterna {

// The member a field is read from: "key", or "parent"."key" for the members of
// an answer's "data" that records keep beside the envelope's.
struct FieldName {
  constexpr FieldName(const char* memberKey) : key(memberKey) {}
  constexpr FieldName(const char* parentKey, const char* memberKey)
      : parent(parentKey), key(memberKey) {}

  std::string_view parent;  // empty: a member of the record's own object
  std::string_view key;
};

// Records and their lists are decoded and written field by field.
template <class T>
concept ServiceRecord = requires(T& record) {
  ForEachField(record, [](FieldName, auto&) {});
};

}  // namespace lanterna
