/*
 * Builds WQL SELECT statements, runs them through a WmiProvider, and turns each result object into
 * a map keyed by property name. WmiQuery stores the text that ConvertWmiValue gives for each
 * value, and WmiQueryRaw stores the WmiValue itself. Both forms ask every object for each
 * requested property in turn. A failed read becomes "<empty>" in a text row but is left out of a
 * raw row, and kinds without a text form are dropped from text rows.
 */
#include "client/device/wmi.h"

#include <cstdio>
#include <memory>

namespace lanterna {
namespace {

// Gives a value-initialised T when the variant holds another alternative, so a kind whose payload
// does not match reads as 0, false or nullopt (for example, kWmiI4 carrying a uint64_t payload
// prints "0").
template <typename T>
T Payload(const WmiValue& value) {
  if (const T* v = std::get_if<T>(&value.data)) {
    return *v;
  }
  return T{};
}

// Widens each byte as it stands into one UTF-16 unit; callers pass only the ASCII output of
// to_string or snprintf.
WideString Ascii(const std::string& text) {
  return WideString(text.begin(), text.end());
}

}  // namespace

int64_t WmiValue::AsInteger() const {
  if (const auto* v = std::get_if<int64_t>(&data)) {
    return *v;
  }
  if (const auto* v = std::get_if<uint64_t>(&data)) {
    // Values above INT64_MAX wrap: 18446744073709551615 gives -1.
    return static_cast<int64_t>(*v);
  }
  if (const auto* v = std::get_if<bool>(&data)) {
    return *v ? -1 : 0;
  }
  return 0;
}

WideString BuildWql(const std::vector<WideString>& properties, WideStringView className,
                    WideStringView condition) {
  WideString wql = u"SELECT ";
  for (size_t i = 0; i < properties.size(); ++i) {
    if (i > 0) {
      wql += u", ";
    }
    wql += properties[i];
  }
  wql += u" FROM ";
  wql += className;
  if (!condition.empty()) {
    wql += u" WHERE ";
    wql += condition;
  }
  return wql;
}

std::optional<WideString> ConvertWmiValue(const WmiValue& value) {
  // The flags are tested before the switch because a flagged type matches no case; a type with
  // both flags reads "<array>".
  if (value.type & kWmiArrayFlag) {
    return u"<array>";
  }
  if (value.type & kWmiVectorFlag) {
    return u"<vector>";
  }
  switch (value.type) {
    case kWmiEmpty:
      return u"<empty>";
    case kWmiNull:
      return u"<null>";
    case kWmiI1:
    case kWmiI2:
    case kWmiI4:
      // kWmiI8 is not among these cases and falls to the default case.
      return Ascii(std::to_string(Payload<int64_t>(value)));
    case kWmiUi1:
    case kWmiUi2:
    case kWmiUi4:
    case kWmiUi8:
      return Ascii(std::to_string(Payload<uint64_t>(value)));
    case kWmiR4:
    case kWmiR8: {
      char buffer[512];
      // "%f" gives six decimals: 1.5 becomes "1.500000".
      std::snprintf(buffer, sizeof buffer, "%f", Payload<double>(value));
      return Ascii(buffer);
    }
    case kWmiBool:
      return Payload<bool>(value) ? u"1" : u"0";
    case kWmiString:
      // A null string payload is recorded as empty text.
      return Payload<std::optional<WideString>>(value).value_or(WideString());
    default:
      // Objects, error codes, records and the kinds without a text form
      // (currency, dates, 64-bit signed, decimals) are left out of the row.
      return std::nullopt;
  }
}

std::vector<WmiRow> WmiQuery(WmiProvider& provider, const std::vector<WideString>& properties,
                             WideStringView className, WideStringView condition,
                             const WideString& nameSpace) {
  std::vector<WmiRow> rows;
  for (const auto& object :
       provider.Execute(BuildWql(properties, className, condition), nameSpace)) {
    WmiRow row;
    for (const WideString& name : properties) {
      // A failed read is replaced by WmiValue{}, whose kind kWmiEmpty converts to "<empty>"; a
      // nullopt conversion leaves the name out of the row.
      std::optional<WideString> text = ConvertWmiValue(object->Get(name).value_or(WmiValue{}));
      if (text) {
        // emplace keeps the first entry, so a property requested twice keeps the text from its
        // first read.
        row.emplace(name, std::move(*text));
      }
    }
    // Every object yields a row, even one that ends up empty.
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<WmiRawRow> WmiQueryRaw(WmiProvider& provider, const std::vector<WideString>& properties,
                                   WideStringView className, WideStringView condition,
                                   const WideString& nameSpace) {
  std::vector<WmiRawRow> rows;
  for (const auto& object :
       provider.Execute(BuildWql(properties, className, condition), nameSpace)) {
    WmiRawRow row;
    for (const WideString& name : properties) {
      if (std::optional<WmiValue> value = object->Get(name)) {
        row.emplace(name, std::move(*value));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

WideString RowText(const WmiRow& row, const WideString& name) {
  auto it = row.find(name);
  // An absent name and a present empty text both give an empty result.
  return it == row.end() ? WideString() : it->second;
}

}  // namespace lanterna
