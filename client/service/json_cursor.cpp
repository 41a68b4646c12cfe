/*
 * Implements JsonCursor's member and element lookup, the path text used in errors, and typed reads
 * over RapidJSON values. A cursor holds its parent, the key or index that reached it, and its
 * value, which is a null pointer when absent. FindMember and Element build child cursors, and Fail
 * walks the parent chain through AppendPath to name where a wrong type sat. Reads return false for
 * an absent value and raise JsonError for a wrong type; in both cases the field is left untouched.
 */
#include "client/service/json_cursor.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "client/service/json_error.h"

namespace lanterna {
namespace {

// Rounds to nearest like the hardware does, spelled out beyond the largest
// float, where the plain conversion is undefined.
float ToSinglePrecision(double d) {
  constexpr double kMax = std::numeric_limits<float>::max();
  const double magnitude = std::fabs(d);
  if (magnitude <= kMax)
    return static_cast<float>(d);
  // Half a unit in the last place above the largest float still rounds down to it.
  const float rounded = magnitude < kMax + std::ldexp(1.0, 103)
                            ? std::numeric_limits<float>::max()
                            : std::numeric_limits<float>::infinity();
  // Example: 3.4028235e38 exceeds FLT_MAX by about 3.4e30, which is under 2^103 (about 1.0e31), so
  // it reads as FLT_MAX. An exact tie goes to infinity, as ties round to even.
  return d < 0 ? -rounded : rounded;
}

}  // namespace

JsonCursor JsonCursor::FindMember(std::string_view key, bool mandatory) const {
  const JsonValue* found = nullptr;
  // A null or absent value has no members, so only the mandatory check below can apply.
  if (value_ != nullptr && !value_->IsNull()) {
    if (!value_->IsObject())
      Fail("not object");
    // Decoders ask for members in the order the service writes them, so the
    // search starts after the member found last and wraps around. (Should an
    // object repeat a name, which JSON advises against, the copy found is the
    // first one at or after that point.)
    const rapidjson::SizeType count = value_->MemberCount();
    const auto members = value_->MemberBegin();
    for (rapidjson::SizeType n = 0; n < count; ++n) {
      // Example: with 4 members and nextMember_ at 3, the search tries 3, 0, 1, 2.
      rapidjson::SizeType i = nextMember_ + n;
      if (i >= count)
        i -= count;
      if (NameIs(members[i].name, key)) {
        found = &members[i].value;
        // This may equal count. Member's fast path checks that bound, and the wrap above brings it
        // back to 0.
        nextMember_ = i + 1;
        break;
      }
    }
  }
  // A member whose value is null counts as found. Only a missing name, or any name under a null or
  // absent parent, raises here.
  if (found == nullptr && mandatory) {
    std::string path = Path();
    // The root's path is empty, so a top-level key gets no leading dot.
    if (!path.empty())
      path += '.';
    path += key;
    throw JsonError("mandatory key not found. (path:" + path + ")");
  }
  // The child keeps this cursor as its parent and key as a view, so both must outlive it.
  return JsonCursor(this, key, -1, found);
}

JsonCursor JsonCursor::Element(size_t index) const {
  const JsonValue* found = nullptr;
  // An out-of-range index or a non-array value gives an absent cursor, not an error.
  if (value_ != nullptr && value_->IsArray() && index < value_->Size()) {
    found = &(*value_)[static_cast<rapidjson::SizeType>(index)];
  }
  // An index of zero or more makes AppendPath print [index] for this level instead of a key.
  return JsonCursor(this, {}, static_cast<int64_t>(index), found);
}

void JsonCursor::AppendPath(std::string& out) const {
  if (parent_ == nullptr)
    return;
  parent_->AppendPath(out);
  // A key follows a dot except directly under the root; an index never takes one, e.g. [0].a.b[1].
  if (index_ >= 0) {
    out += '[';
    out += std::to_string(index_);
    out += ']';
  } else {
    if (parent_->parent_ != nullptr)
      out += '.';
    out += key_;
  }
}

std::string JsonCursor::Path() const {
  std::string path;
  AppendPath(path);
  return path;
}

void JsonCursor::Fail(std::string_view what) const {
  throw JsonError(std::string(what) + ". (path:" + Path() + ")");
}

bool JsonCursor::ReadIntegerBits(uint32_t& bits) const {
  if (value_ == nullptr)
    return false;
  const JsonValue& v = *value_;
  // A double such as 200.0 or 2e2 matches none of the integer checks and fails. A value beyond 64
  // bits parses as a double and fails as well.
  if (v.IsNull()) {
    bits = 0;
  } else if (v.IsUint()) {
    bits = v.GetUint();
  } else if (v.IsInt()) {
    // The cast keeps the two's-complement bits: -1 becomes 0xFFFFFFFF.
    bits = static_cast<uint32_t>(v.GetInt());
  } else if (v.IsUint64()) {
    bits = static_cast<uint32_t>(v.GetUint64());
  } else if (v.IsInt64()) {
    // Going through uint64 first makes the narrowing a plain modulo: -4294967297 gives 0xFFFFFFFF.
    bits = static_cast<uint32_t>(static_cast<uint64_t>(v.GetInt64()));
  } else {
    Fail("not integer");
  }
  return true;
}

bool JsonCursor::Read(bool& field) const {
  if (value_ == nullptr)
    return false;
  const JsonValue& v = *value_;
  if (v.IsBool()) {
    field = v.GetBool();
  } else if (v.IsInt64()) {
    field = v.GetInt64() != 0;
  } else if (v.IsNull()) {
    field = false;
  } else {
    Fail("not bool or integer");
  }
  return true;
}

bool JsonCursor::Read(float& field) const {
  if (value_ == nullptr)
    return false;
  const JsonValue& v = *value_;
  if (v.IsNumber()) {
    // GetDouble converts integers too, so 3 reads as 3.0f.
    field = ToSinglePrecision(v.GetDouble());
  } else if (v.IsNull()) {
    field = 0;
  } else {
    Fail("not number");
  }
  return true;
}

bool JsonCursor::Read(std::string& field) const {
  if (value_ == nullptr)
    return false;
  const JsonValue& v = *value_;
  if (v.IsString()) {
    field.assign(v.GetString(), v.GetStringLength());
  } else if (!v.IsNull()) {
    Fail("not string");
  }
  return true;
}

bool JsonCursor::PrepareList(bool& present, size_t& size) const {
  present = value_ != nullptr;
  // Absent and null both return false; present tells the caller whether to clear the list.
  if (!present || value_->IsNull())
    return false;
  if (!value_->IsArray())
    Fail("not array");
  size = value_->Size();
  return true;
}

bool JsonCursor::Read(std::vector<std::string>& list) const {
  bool present = false;
  size_t size = 0;
  if (!PrepareList(present, size)) {
    if (present)
      list.clear();
    return present;
  }
  // Resizing keeps entries below size, so a null element keeps its earlier text, and new entries
  // start empty.
  list.resize(size);
  for (size_t i = 0; i < size; ++i)
    Element(i).Read(list[i]);
  return true;
}

}  // namespace lanterna
