// Service records as compact JSON, fields in the order the records declare
// them, nested records and lists included; what `lanterna-api decode` prints.
#pragma once

#include "client/service/api_envelope.h"
#include "client/service/init_config.h"
#include "client/service/json_writer.h"
#include "client/service/login_result.h"
#include "client/service/order_list.h"
#include "client/service/store_catalog.h"

namespace lanterna::api_tool {

void Write(JsonWriter& w, const InitConfig& config);
void Write(JsonWriter& w, const OrderFile& file);
void Write(JsonWriter& w, const OrderRecord& order);
void Write(JsonWriter& w, const OrderList& list);
void Write(JsonWriter& w, const MembershipAnswer& answer);
void Write(JsonWriter& w, const LoginResult& result);
void Write(JsonWriter& w, const VipPlan& plan);
void Write(JsonWriter& w, const StoreItem& item);
void Write(JsonWriter& w, const StoreCatalog& catalog);

}  // namespace lanterna::api_tool
