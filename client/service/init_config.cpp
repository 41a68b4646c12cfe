#include "client/service/init_config.h"

namespace lanterna {

bool Decode(const JsonCursor& cursor, InitConfig& config) {
  bool present = cursor.Read("code", config.code);
  present |= cursor.Read("message", config.message);
  const JsonCursor data = cursor.Member("data");
  present |= data.Read("wxpay", config.wxpay);
  present |= data.Read("alipay", config.alipay);
  present |= data.Read("force", config.force);
  present |= data.Read("payment", config.payment);
  present |= data.Read("noclose", config.noclose);
  present |= data.Read("autorun", config.autorun);
  present |= data.Read("desktop", config.desktop);
  present |= data.Read("advice", config.advice);
  return present;
}

}  // namespace lanterna
