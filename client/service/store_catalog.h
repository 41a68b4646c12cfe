// Membership plans and the catalogue the store page hands over through the
// script bridge. Texts are in the system ANSI code page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/service/json_cursor.h"
#include "client/service/member_info.h"

namespace lanterna {

struct VipPlan {
  uint32_t id = 0;
  uint32_t type = 0;
  std::string name;
  std::string top;
  std::string desc;
  float price = 0;
  float original = 0;
  uint32_t choice = 0;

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

struct StoreCatalog {
  uint32_t code = 0;
  std::string message;
  MemberInfo advanced;  // "data"."advanced"
  std::vector<VipPlan> vips;
  std::vector<StoreItem> items;

  bool operator==(const StoreCatalog&) const = default;
};

// Each decodes in place and returns whether any member was present.
bool Decode(const JsonCursor& cursor, VipPlan& plan);
bool Decode(const JsonCursor& cursor, StoreItem& item);
bool Decode(const JsonCursor& cursor, StoreCatalog& catalog);

}  // namespace lanterna
