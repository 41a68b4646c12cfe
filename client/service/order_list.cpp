#include "client/service/order_list.h"

#include "client/platform/text.h"
#include "client/service/json_document.h"
#include "client/service/record_decoding.h"

namespace lanterna {

bool Decode(const JsonCursor& cursor, OrderFile& file) {
  return DecodeFields(cursor, file);
}

bool Decode(const JsonCursor& cursor, OrderRecord& order) {
  return DecodeFields(cursor, order);
}

bool Decode(const JsonCursor& cursor, OrderList& list) {
  return DecodeFields(cursor, list);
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
