#include "client/service/store_catalog.h"

namespace lanterna {

bool Decode(const JsonCursor& cursor, VipPlan& plan) {
  bool present = cursor.Read("id", plan.id);
  present |= cursor.Read("type", plan.type);
  present |= cursor.Read("name", plan.name);
  present |= cursor.Read("top", plan.top);
  present |= cursor.Read("desc", plan.desc);
  present |= cursor.Read("price", plan.price);
  present |= cursor.Read("original", plan.original);
  present |= cursor.Read("choice", plan.choice);
  return present;
}

bool Decode(const JsonCursor& cursor, StoreItem& item) {
  bool present = cursor.Read("id", item.id);
  present |= cursor.Read("name", item.name);
  present |= cursor.Read("size", item.size);
  present |= cursor.Read("type", item.type);
  present |= cursor.Read("price", item.price);
  present |= cursor.Read("discount", item.discount);
  present |= cursor.Read("original", item.original);
  present |= cursor.Read("meta", item.meta);
  present |= cursor.Read("order", item.order);
  present |= cursor.Read("header", item.header);
  present |= cursor.Read("tags", item.tags);
  present |= cursor.Read("group", item.group);
  present |= cursor.Read("icon", item.icon);
  present |= cursor.Read("smaill", item.smaill);
  present |= cursor.Read("big", item.big);
  present |= cursor.Read("desc", item.desc);
  present |= cursor.Read("top", item.top);
  return present;
}

bool Decode(const JsonCursor& cursor, StoreCatalog& catalog) {
  bool present = cursor.Read("code", catalog.code);
  present |= cursor.Read("message", catalog.message);
  const JsonCursor data = cursor.Member("data");
  present |= Decode(data.Member("advanced"), catalog.advanced);
  present |= data.Read("vips", catalog.vips);
  present |= data.Read("items", catalog.items);
  return present;
}

}  // namespace lanterna
