// The management-query helper: statement text, value conversion and the two
// query forms the identity sources use. The query service itself sits behind
// WmiProvider; this platform has none, so every query gives no rows.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client/platform/text.h"

namespace lanterna {

// Value kinds, numbered as the management service numbers them.
enum WmiType : uint16_t {
  kWmiEmpty = 0,
  kWmiNull = 1,
  kWmiI2 = 2,
  kWmiI4 = 3,
  kWmiR4 = 4,
  kWmiR8 = 5,
  kWmiCurrency = 6,
  kWmiDate = 7,
  kWmiString = 8,
  kWmiDispatch = 9,
  kWmiError = 10,
  kWmiBool = 11,
  kWmiVariant = 12,
  kWmiUnknown = 13,
  kWmiDecimal = 14,
  kWmiI1 = 16,
  kWmiUi1 = 17,
  kWmiUi2 = 18,
  kWmiUi4 = 19,
  kWmiI8 = 20,
  kWmiUi8 = 21,
  kWmiInt = 22,
  kWmiUint = 23,
  kWmiVoid = 24,
  kWmiRecord = 36,
  kWmiVectorFlag = 0x1000,
  kWmiArrayFlag = 0x2000,
};

// A property value: its kind plus the payload that kind carries. A string
// value may be a null string (nullopt); byte arrays carry their bytes.
struct WmiValue {
  uint16_t type = kWmiEmpty;
  std::variant<std::monostate, int64_t, uint64_t, double, bool, std::optional<WideString>,
               std::vector<uint8_t>>
      data;

  static WmiValue Signed(uint16_t type, int64_t v) { return {type, v}; }
  static WmiValue Unsigned(uint16_t type, uint64_t v) { return {type, v}; }
  static WmiValue Real(uint16_t type, double v) { return {type, v}; }
  static WmiValue Boolean(bool v) { return {kWmiBool, v}; }
  static WmiValue Text(std::optional<WideString> v) { return {kWmiString, std::move(v)}; }
  static WmiValue Bytes(std::vector<uint8_t> v) {
    return {static_cast<uint16_t>(kWmiArrayFlag | kWmiUi1), std::move(v)};
  }

  // The value as an integer, whatever its numeric kind (a true boolean is -1,
  // as the service represents it); 0 for non-numeric kinds.
  int64_t AsInteger() const;
};

using WmiRow = std::map<WideString, WideString>;
using WmiRawRow = std::map<WideString, WmiValue>;

// "SELECT a, b FROM Class[ WHERE condition]".
WideString BuildWql(const std::vector<WideString>& properties, WideStringView className,
                    WideStringView condition);

// The text a value is recorded as; nullopt when the kind is left out of a row.
[[nodiscard]] std::optional<WideString> ConvertWmiValue(const WmiValue& value);

// One result object: reads a property, nullopt when the read fails.
class WmiObject {
 public:
  virtual ~WmiObject() = default;
  [[nodiscard]] virtual std::optional<WmiValue> Get(const WideString& property) const = 0;
};

// Runs a statement in a namespace and hands out the result objects in order.
class WmiProvider {
 public:
  virtual ~WmiProvider() = default;
  virtual std::vector<std::unique_ptr<WmiObject>> Execute(const WideString& wql,
                                                          const WideString& nameSpace) = 0;
};

// The provider of this platform: no management service, so no objects.
class NoWmiProvider : public WmiProvider {
 public:
  std::vector<std::unique_ptr<WmiObject>> Execute(const WideString&, const WideString&) override {
    return {};
  }
};

// Every object as a row of texts; an unreadable property is recorded as "<empty>".
std::vector<WmiRow> WmiQuery(WmiProvider& provider, const std::vector<WideString>& properties,
                             WideStringView className, WideStringView condition,
                             const WideString& nameSpace);

// Every object as a row of raw values; only properties that could be read.
std::vector<WmiRawRow> WmiQueryRaw(WmiProvider& provider, const std::vector<WideString>& properties,
                                   WideStringView className, WideStringView condition,
                                   const WideString& nameSpace);

// Reads a text of a row; absent names give an empty text.
WideString RowText(const WmiRow& row, const WideString& name);

}  // namespace lanterna
