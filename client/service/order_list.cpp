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
  // The (long) answer is parsed in place in a copy with its values beside it;
  // the converted text goes before the records take their memory.
  std::optional<InPlaceJsonDocument> parsed;
  {
    const std::string ansi = Utf8ToAnsi(utf8Text);
    if (ansi.empty())
      return false;
    parsed.emplace(ansi);
  }
  if (const JsonDocument* doc = parsed->Document()) {
    // An answer without any member leaves the list as it was; its users
    // judge the list by its code.
    (void)Decode(JsonCursor(doc), list);
    return true;
  }
  const JsonDocument doc = ParseJsonText(Utf8ToAnsi(utf8Text));
  (void)Decode(JsonCursor(&doc), list);
  return true;
}

}  // namespace lanterna
