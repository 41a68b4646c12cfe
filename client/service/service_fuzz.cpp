// Random texts through the parser, every decoder and both state updates: bad
// input may only raise the JSON layer's own errors.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/service/api_envelope.h"
#include "client/service/init_config.h"
#include "client/service/json_error.h"
#include "client/service/json_text.h"
#include "client/service/login_result.h"
#include "client/service/membership.h"
#include "client/service/order_list.h"
#include "client/service/store_catalog.h"

namespace {

using namespace lanterna;

bool IsKnownError(std::string_view message) {
  static constexpr std::string_view kPrefixes[] = {
      "Parse json fail. err=",       "not object. (path:", "not integer. (path:",
      "not bool or integer. (path:", "not number. (path:", "not string. (path:",
      "not array. (path:",
  };
  for (const std::string_view prefix : kPrefixes) {
    if (!message.starts_with(prefix))
      continue;
    // A typed-read error closes the path it names.
    return prefix == kPrefixes[0] || message.ends_with(')');
  }
  return false;
}

template <class F>
void Expect(F&& action) {
  try {
    action();
  } catch (const JsonError& e) {
    if (!IsKnownError(e.what()))
      std::abort();
  }
}

// Twice into the same record: the second pass decodes over the first one's
// lists and texts, as the in-place decodes do.
template <class Record>
void DecodeTwice(std::string_view text) {
  Record record;
  Expect([&] { (void)DecodeJsonText(text, record); });
  Expect([&] { (void)DecodeJsonText(text, record); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Expect([&] { ParseJsonText(text); });
  DecodeTwice<InitConfig>(text);
  DecodeTwice<OrderRecord>(text);
  DecodeTwice<OrderFile>(text);
  DecodeTwice<StoreCatalog>(text);
  DecodeTwice<LoginResult>(text);
  DecodeTwice<MemberInfo>(text);
  DecodeTwice<ApiEnvelope>(text);
  DecodeTwice<MembershipAnswer>(text);
  OrderList orders;
  Expect([&] { DecodeOrdersAnswer(text, orders); });
  Expect([&] { DecodeOrdersAnswer(text, orders); });
  ClientInfo client;
  Expect([&] { ApplyMembership(text, orders); });
  Expect([&] { ApplyLoginResult(text, client, orders); });
  return 0;
}
