// Turning a membership answer and a login result into the client's state.
// AppContext calls these with its own ClientInfo and OrderList.
#pragma once

#include <string_view>

#include "client/app/client_info.h"
#include "client/service/order_list.h"

namespace lanterna {

// The isvip answer: with code 200 the membership in "data" replaces
// orders.vip as a whole (members it lacks become 0 or empty); any other code
// changes nothing. Returns false only for an empty text. Raises JsonError.
[[nodiscard]] bool ApplyMembership(std::string_view text, OrderList& orders);

// The login page's result, either {"code","message","data":{"openid",
// "advanced"}} or a bare membership object (it has "status"). Sets
// client.openid and replaces orders.vip on code 200; a bare membership replaces
// orders.vip only. Returns false for an empty text, a refusal or a document of
// neither kind. Raises JsonError, also when the document is not an object.
[[nodiscard]] bool ApplyLoginResult(std::string_view text, ClientInfo& client, OrderList& orders);

}  // namespace lanterna
