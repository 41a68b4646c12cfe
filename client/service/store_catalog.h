// Membership plans and the catalogue the store page hands over through the
// script bridge. Texts are in the system ANSI code page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/service/json_cursor.h"
#include "client/service/member_info.h"
#include "client/service/record_fields.h"

namespace lanterna {

// A membership plan, one entry of "data"."vips". Decoding is in place, so a field whose member is
// absent keeps the value it had before.
struct VipPlan {
  uint32_t id = 0;
  uint32_t type = 0;
  std::string name;
  std::string top;
  std::string desc;
  float price = 0;
  float original = 0;
  uint32_t choice = 0;

  // Defaulted member-wise equality: two plans are equal only when every field matches exactly, the
  // floats included.
  bool operator==(const VipPlan&) const = default;
};

struct StoreItem {
  uint32_t id = 0;
  std::string name;
  std::string size;
  uint32_t type = 0;
  float price = 0;
  float discount = 0;
  float original = 0;
  // The meta and tags lists hold texts; a JSON null for one of them leaves it empty.
  std::vector<std::string> meta;
  uint32_t order = 0;
  std::string header;
  std::vector<std::string> tags;
  std::string group;
  std::string icon;
  std::string smaill;  // the store's own spelling
  std::string big;
  std::string desc;
  std::string top;

  bool operator==(const StoreItem&) const = default;
};

// The store page's hand-over. The code and message sit at the top level; the membership and both
// lists are read from "data".
struct StoreCatalog {
  uint32_t code = 0;
  std::string message;
  MemberInfo advanced;  // "data"."advanced"
  std::vector<VipPlan> vips;
  std::vector<StoreItem> items;

  bool operator==(const StoreCatalog&) const = default;
};

// Lists the plan's members in JSON order. Because Self may be const VipPlan, the same template
// serves const plans for writing and mutable ones for decoding.
template <class Self, class Visit>
requires std::same_as<std::remove_const_t<Self>, VipPlan>
void ForEachField(Self& plan, Visit&& visit) {
  visit("id", plan.id);
  visit("type", plan.type);
  visit("name", plan.name);
  visit("top", plan.top);
  visit("desc", plan.desc);
  visit("price", plan.price);
  visit("original", plan.original);
  visit("choice", plan.choice);
}

template <class Self, class Visit>
requires std::same_as<std::remove_const_t<Self>, StoreItem>
void ForEachField(Self& item, Visit&& visit) {
  visit("id", item.id);
  visit("name", item.name);
  visit("size", item.size);
  visit("type", item.type);
  visit("price", item.price);
  visit("discount", item.discount);
  visit("original", item.original);
  visit("meta", item.meta);
  visit("order", item.order);
  visit("header", item.header);
  visit("tags", item.tags);
  visit("group", item.group);
  visit("icon", item.icon);
  visit("smaill", item.smaill);
  visit("big", item.big);
  visit("desc", item.desc);
  visit("top", item.top);
}

template <class Self, class Visit>
requires std::same_as<std::remove_const_t<Self>, StoreCatalog>
void ForEachField(Self& catalog, Visit&& visit) {
  visit("code", catalog.code);
  visit("message", catalog.message);
  // A nested record decoded through its own Decode, so an absent "advanced" leaves the earlier
  // membership in place.
  visit({"data", "advanced"}, catalog.advanced);
  // The lists are read element by element, and a hand-over without "vips" leaves the earlier plans
  // untouched.
  visit({"data", "vips"}, catalog.vips);
  visit({"data", "items"}, catalog.items);
}

// Each decodes in place and returns whether any member was present.
[[nodiscard]] bool Decode(const JsonCursor& cursor, VipPlan& plan);
[[nodiscard]] bool Decode(const JsonCursor& cursor, StoreItem& item);
[[nodiscard]] bool Decode(const JsonCursor& cursor, StoreCatalog& catalog);

}  // namespace lanterna
