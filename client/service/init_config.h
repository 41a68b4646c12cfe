// The init call's answer: the envelope and the members of "data" side by side.
#pragma once

#include <cstdint>
#include <string>

#include "client/service/json_cursor.h"
#include "client/service/record_fields.h"

namespace lanterna {

struct InitConfig {
  uint32_t code = 0;  // 200: a usable configuration
  std::string message;
  bool wxpay = false;
  bool alipay = false;
  bool force = false;  // the account is blocked: tell the user and end
  int16_t payment = 0;
  bool noclose = false;  // first-run defaults of the settings file
  bool autorun = false;
  bool desktop = false;
  std::string advice;

  bool operator==(const InitConfig&) const = default;
};

template <class Self, class Visit>
requires std::same_as<std::remove_const_t<Self>, InitConfig>
void ForEachField(Self& config, Visit&& visit) {
  visit("code", config.code);
  visit("message", config.message);
  visit({"data", "wxpay"}, config.wxpay);
  visit({"data", "alipay"}, config.alipay);
  visit({"data", "force"}, config.force);
  visit({"data", "payment"}, config.payment);
  visit({"data", "noclose"}, config.noclose);
  visit({"data", "autorun"}, config.autorun);
  visit({"data", "desktop"}, config.desktop);
  visit({"data", "advice"}, config.advice);
}

// Decodes the whole answer in place; returns whether any member was present.
[[nodiscard]] bool Decode(const JsonCursor& cursor, InitConfig& config);

}  // namespace lanterna
