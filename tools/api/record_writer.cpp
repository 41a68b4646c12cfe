/*
 * Writes each service record through the chained JsonWriter as one JSON object whose keys follow a
 * fixed order, so equal records always give equal text. Nested record lists and string lists go
 * through WriteList, which calls back into these overloads for each entry, and MemberInfo fields
 * go through WriteMember. Each function opens and closes its own object, so a caller only supplies
 * a writer placed where a value may start.
 */
#include "tools/api/record_writer.h"

#include <string>
#include <vector>

namespace lanterna::api_tool {
namespace {

// An empty vector still writes the key followed by []; entries are written in vector order.
template <class Record>
void WriteList(JsonWriter& w, std::string_view key, const std::vector<Record>& list) {
  w.Key(key).StartArray();
  for (const Record& entry : list) {
    // if constexpr keeps Write from being instantiated for std::string, which has no overload
    // here.
    if constexpr (std::is_same_v<Record, std::string>) {
      w.String(entry);
    } else {
      Write(w, entry);
    }
  }
  w.EndArray();
}

// Writes the key, then hands the value to lanterna::Write, the MemberInfo writer, which is not one
// of this file's overloads.
void WriteMember(JsonWriter& w, std::string_view key, const MemberInfo& info) {
  w.Key(key);
  lanterna::Write(w, info);
}

}  // namespace

void Write(JsonWriter& w, const InitConfig& c) {
  w.StartObject()
      .Member("code", c.code)
      .Member("message", c.message)
      .Member("wxpay", c.wxpay)
      .Member("alipay", c.alipay)
      .Member("force", c.force)
      .Member("payment", c.payment)
      .Member("noclose", c.noclose)
      .Member("autorun", c.autorun)
      .Member("desktop", c.desktop)
      .Member("advice", c.advice)
      .EndObject();
}

void Write(JsonWriter& w, const OrderFile& f) {
  w.StartObject()
      .Member("position", f.position)
      .Member("file_type", f.file_type)
      .Member("name", f.name)
      .Member("url", f.url)
      .Member("file", f.file)
      .Member("actCode", f.actCode)
      .EndObject();
}

void Write(JsonWriter& w, const OrderRecord& o) {
  w.StartObject()
      .Member("id", o.id)
      .Member("title", o.title)
      .Member("pay_at", o.pay_at)
      .Member("type", o.type)
      .Member("order_sn", o.order_sn)
      .Member("status", o.status)
      .Member("payby", o.payby)
      .Member("price", o.price)
      .Member("create_at", o.create_at);
  // The files list follows create_at inside the still-open object, so EndObject has to come after
  // it.
  WriteList(w, "files", o.files);
  w.EndObject();
}

void Write(JsonWriter& w, const OrderList& l) {
  w.StartObject().Member("code", l.code).Member("message", l.message);
  WriteList(w, "data", l.data);
  WriteMember(w, "vip", l.vip);
  w.EndObject();
}

void Write(JsonWriter& w, const MembershipAnswer& a) {
  w.StartObject().Member("code", a.code).Member("message", a.message);
  WriteMember(w, "data", a.data);
  w.EndObject();
}

void Write(JsonWriter& w, const LoginResult& r) {
  w.StartObject().Member("code", r.code).Member("message", r.message).Member("openid", r.openid);
  WriteMember(w, "advanced", r.advanced);
  w.EndObject();
}

void Write(JsonWriter& w, const VipPlan& p) {
  w.StartObject()
      .Member("id", p.id)
      .Member("type", p.type)
      .Member("name", p.name)
      .Member("top", p.top)
      .Member("desc", p.desc)
      .Member("price", p.price)
      .Member("original", p.original)
      .Member("choice", p.choice)
      .EndObject();
}

void Write(JsonWriter& w, const StoreItem& i) {
  w.StartObject()
      .Member("id", i.id)
      .Member("name", i.name)
      .Member("size", i.size)
      .Member("type", i.type)
      .Member("price", i.price)
      .Member("discount", i.discount)
      .Member("original", i.original);
  // meta sits between original and order, and tags between header and group; moving these calls
  // changes the key order of the output.
  WriteList(w, "meta", i.meta);
  w.Member("order", i.order).Member("header", i.header);
  WriteList(w, "tags", i.tags);
  w.Member("group", i.group)
      .Member("icon", i.icon)
      .Member("smaill", i.smaill)
      .Member("big", i.big)
      .Member("desc", i.desc)
      .Member("top", i.top)
      .EndObject();
}

void Write(JsonWriter& w, const StoreCatalog& c) {
  w.StartObject().Member("code", c.code).Member("message", c.message);
  WriteMember(w, "advanced", c.advanced);
  WriteList(w, "vips", c.vips);
  WriteList(w, "items", c.items);
  w.EndObject();
}

}  // namespace lanterna::api_tool
