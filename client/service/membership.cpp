/*
 * Applies the isvip answer and the login page's result to the client's state. Each text is parsed
 * and decoded into a record, and the record is copied into orders.vip or client.openid only once
 * its code or its shape allows it.
 */
#include "client/service/membership.h"

#include "client/service/api_envelope.h"
#include "client/service/json_text.h"
#include "client/service/login_result.h"

namespace lanterna {

bool ApplyMembership(std::string_view text, OrderList& orders) {
  if (text.empty())
    return false;
  MembershipAnswer answer;
  // An answer without any member keeps code 0 and changes nothing.
  (void)DecodeJsonText(text, answer);
  // A refusal leaves the earlier membership in place; success replaces it as a whole.
  if (answer.code == kServiceCodeOk)
    orders.vip = answer.data;
  return true;
}

bool ApplyLoginResult(std::string_view text, ClientInfo& client, OrderList& orders) {
  if (text.empty())
    return false;
  const JsonDocument doc = ParseJsonText(text);
  const JsonCursor root(&doc);
  // Fail raises JsonError with an empty path, as in "not object. (path:)".
  if (!doc.IsObject())
    root.Fail("not object");
  // Both keys are checked before decoding, so an object with a code but no data and no status
  // returns false and changes nothing.
  if (doc.HasMember("code") && doc.HasMember("data")) {
    LoginResult result;
    (void)Decode(root, result);  // "code" and "data" are present
    if (result.code != kServiceCodeOk)
      return false;
    client.openid = result.openid;
    orders.vip = result.advanced;
    return true;
  }
  if (doc.HasMember("status")) {
    MemberInfo info;
    (void)Decode(root, info);  // "status" is present
    orders.vip = info;
    return true;
  }
  return false;
}

}  // namespace lanterna
