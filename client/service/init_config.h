// The init call's answer: the envelope and the members of "data" side by side.
#pragma once

#include <cstdint>
#include <string>

#include "client/service/json_cursor.h"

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

// Decodes the whole answer in place; returns whether any member was present.
bool Decode(const JsonCursor& cursor, InitConfig& config);

}  // namespace lanterna
