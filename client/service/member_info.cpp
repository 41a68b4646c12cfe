/*
 * Decoding and writing MemberInfo both walk its ForEachField list, so the names and their order
 * always match.
 */
#include "client/service/member_info.h"

#include "client/service/record_decoding.h"
#include "client/service/record_writer.h"

namespace lanterna {

bool Decode(const JsonCursor& cursor, MemberInfo& info) {
  return DecodeFields(cursor, info);
}

std::string WriteMemberInfo(const MemberInfo& info) {
  return WriteRecord(info);
}

}  // namespace lanterna
