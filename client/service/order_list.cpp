#include "client/service/order_list.h"

#include "client/platform/text.h"
#include "client/service/json_document.h"

namespace lanterna {

bool Decode(const JsonCursor& cursor, OrderFile& file) {
  bool present = cursor.Read("file_type", file.file_type);
  present |= cursor.Read("name", file.name);
  present |= cursor.Read("url", file.url);
  present |= cursor.Read("file", file.file);
  present |= cursor.Read("actCode", file.actCode);
  return present;
}

bool Decode(const JsonCursor& cursor, OrderRecord& order) {
  bool present = cursor.Read("id", order.id);
  present |= cursor.Read("title", order.title);
  present |= cursor.Read("pay_at", order.pay_at);
  present |= cursor.Read("type", order.type);
  present |= cursor.Read("order_sn", order.order_sn);
  present |= cursor.Read("status", order.status);
  present |= cursor.Read("payby", order.payby);
  present |= cursor.Read("price", order.price);
  present |= cursor.Read("create_at", order.create_at);
  present |= cursor.Read("files", order.files);
  return present;
}

bool Decode(const JsonCursor& cursor, OrderList& list) {
  bool present = cursor.Read("code", list.code);
  present |= cursor.Read("message", list.message);
  present |= cursor.Read("data", list.data);
  present |= Decode(cursor.Member("vip"), list.vip);
  return present;
}

bool DecodeOrdersAnswer(std::string_view utf8Text, OrderList& list) {
  std::string ansi = Utf8ToAnsi(utf8Text);
  if (ansi.empty())
    return false;
  // The converted text is ours, so the (long) answer is parsed in place.
  std::optional<JsonDocument> doc = ParseJsonTextInPlace(ansi);
  if (!doc)
    doc = ParseJsonText(Utf8ToAnsi(utf8Text));
  Decode(JsonCursor(&*doc), list);
  return true;
}

}  // namespace lanterna
