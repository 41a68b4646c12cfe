#include "client/service/member_info.h"

#include "client/service/json_writer.h"

namespace lanterna {

bool Decode(const JsonCursor& cursor, MemberInfo& info) {
  bool present = cursor.Read("status", info.status);
  present |= cursor.Read("name", info.name);
  present |= cursor.Read("type", info.type);
  present |= cursor.Read("dltotal", info.dltotal);
  present |= cursor.Read("total", info.total);
  present |= cursor.Read("expire_at", info.expire_at);
  return present;
}

void Write(JsonWriter& writer, const MemberInfo& info) {
  writer.StartObject()
      .Member("status", info.status)
      .Member("name", info.name)
      .Member("type", info.type)
      .Member("dltotal", info.dltotal)
      .Member("total", info.total)
      .Member("expire_at", info.expire_at)
      .EndObject();
}

std::string WriteMemberInfo(const MemberInfo& info) {
  JsonWriter writer;
  Write(writer, info);
  return writer.Take();
}

}  // namespace lanterna
