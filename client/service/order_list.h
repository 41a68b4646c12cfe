// The user's orders and their downloadable files: the orders call's answer,
// the orders a page hands over, and a single order given to the files chooser.
// Texts are in the system ANSI code page (see DecodeOrdersAnswer).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/service/json_cursor.h"
#include "client/service/member_info.h"
#include "client/service/record_fields.h"

namespace lanterna {

struct OrderFile {
  uint32_t position = 0;  // 1-based place in the chooser's list; not in the JSON
  uint32_t file_type = 0;
  std::string name;
  std::string url;
  std::string file;
  std::string actCode;

  bool operator==(const OrderFile&) const = default;
};

struct OrderRecord {
  uint32_t id = 0;
  std::string title;
  std::string pay_at;
  uint32_t type = 0;
  std::string order_sn;
  uint32_t status = 0;
  std::string payby;
  float price = 0;
  std::string create_at;
  std::vector<OrderFile> files;

  bool operator==(const OrderRecord&) const = default;
};

struct OrderList {
  uint32_t code = 0;
  std::string message;
  std::vector<OrderRecord> data;
  MemberInfo vip;  // the membership the whole client shows and checks

  bool operator==(const OrderList&) const = default;
};

// position is the chooser's own and is neither read nor written.
template <class Self, class Visit>
requires std::same_as<std::remove_const_t<Self>, OrderFile>
void ForEachField(Self& file, Visit&& visit) {
  visit("file_type", file.file_type);
  visit("name", file.name);
  visit("url", file.url);
  visit("file", file.file);
  visit("actCode", file.actCode);
}

template <class Self, class Visit>
requires std::same_as<std::remove_const_t<Self>, OrderRecord>
void ForEachField(Self& order, Visit&& visit) {
  visit("id", order.id);
  visit("title", order.title);
  visit("pay_at", order.pay_at);
  visit("type", order.type);
  visit("order_sn", order.order_sn);
  visit("status", order.status);
  visit("payby", order.payby);
  visit("price", order.price);
  visit("create_at", order.create_at);
  visit("files", order.files);
}

template <class Self, class Visit>
requires std::same_as<std::remove_const_t<Self>, OrderList>
void ForEachField(Self& list, Visit&& visit) {
  visit("code", list.code);
  visit("message", list.message);
  visit("data", list.data);
  visit("vip", list.vip);
}

// Each decodes in place and returns whether any member was present.
[[nodiscard]] bool Decode(const JsonCursor& cursor, OrderFile& file);
[[nodiscard]] bool Decode(const JsonCursor& cursor, OrderRecord& order);
[[nodiscard]] bool Decode(const JsonCursor& cursor, OrderList& list);

// The orders call's answer arrives as UTF-8 and is converted to the ANSI code
// page before it is decoded into list. Returns false, decoding nothing, when
// the converted text is empty; raises JsonError like every decode.
[[nodiscard]] bool DecodeOrdersAnswer(std::string_view utf8Text, OrderList& list);

}  // namespace lanterna
