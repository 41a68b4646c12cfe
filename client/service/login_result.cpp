#include "client/service/login_result.h"

namespace lanterna {

bool Decode(const JsonCursor& cursor, LoginResult& result) {
  bool present = cursor.Read("code", result.code);
  present |= cursor.Read("message", result.message);
  const JsonCursor data = cursor.Member("data");
  present |= data.Read("openid", result.openid);
  present |= Decode(data.Member("advanced"), result.advanced);
  return present;
}

}  // namespace lanterna
