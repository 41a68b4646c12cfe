/*
 * Checks the WMI helpers: the statement text with and without a WHERE clause, the text each value
 * kind converts to, how the text and raw query forms differ on unreadable and textless properties,
 * and that NoWmiProvider yields no rows. FakeWmiProvider hands out the objects added to it and
 * records the statements and namespaces it receives.
 */
#include "client/device/wmi.h"

#include <gtest/gtest.h>

#include "client/device/fake_wmi.h"

namespace lanterna {
namespace {

using testing::FakeWmiProvider;

TEST(WmiTest, BuildsTheStatementWithWhereOnlyForAConditon) {
  EXPECT_EQ(BuildWql({u"Model", u"Index"}, u"Win32_DiskDrive", u"MediaLoaded=TRUE"),
            u"SELECT Model, Index FROM Win32_DiskDrive WHERE MediaLoaded=TRUE");
  EXPECT_EQ(BuildWql({u"Number"}, u"MSFT_Disk", u""), u"SELECT Number FROM MSFT_Disk");
}

TEST(WmiTest, ConvertsEachValueKind) {
  // An expected nullopt marks a kind that is left out of a text row.
  struct Case {
    WmiValue value;
    std::optional<WideString> text;
  } cases[] = {
      {WmiValue::Bytes({1, 2}), u"<array>"},
      {WmiValue{static_cast<uint16_t>(kWmiVectorFlag | kWmiI4), {}}, u"<vector>"},
      {WmiValue{}, u"<empty>"},
      {WmiValue{kWmiNull, {}}, u"<null>"},
      {WmiValue::Signed(kWmiI1, 7), u"7"},
      {WmiValue::Signed(kWmiI4, 123456), u"123456"},
      {WmiValue::Unsigned(kWmiUi1, 255), u"255"},
      {WmiValue::Unsigned(kWmiUi4, 4294967295u), u"4294967295"},
      {WmiValue::Unsigned(kWmiUi8, 18446744073709551615ull), u"18446744073709551615"},
      {WmiValue::Real(kWmiR8, 1.5), u"1.500000"},
      {WmiValue::Real(kWmiR4, 0.25), u"0.250000"},
      {WmiValue::Boolean(true), u"1"},
      {WmiValue::Boolean(false), u"0"},
      {WmiValue::Text(u"WDC WD10"), u"WDC WD10"},
      {WmiValue::Text(std::nullopt), u""},
      {WmiValue{kWmiDispatch, {}}, std::nullopt},
      {WmiValue{kWmiError, {}}, std::nullopt},
      {WmiValue{kWmiI8, int64_t{5}}, std::nullopt},
      {WmiValue{kWmiDate, {}}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertWmiValue(c.value), c.text) << c.value.type;
  }
}

TEST(WmiTest, RowsRecordUnreadablePropertiesAsEmptyButRawRowsLeaveThemOut) {
  FakeWmiProvider wmi;
  // The object is given no "Missing" property, but the query asks for it, alongside Stamp, whose
  // date kind has no text form.
  wmi.AddObject({{u"Model", WmiValue::Text(u"Disk")},
                 {u"Data", WmiValue::Bytes({9})},
                 {u"Stamp", WmiValue{kWmiDate, {}}}});
  const std::vector<WideString> names = {u"Model", u"Data", u"Missing", u"Stamp"};
  const std::vector<WmiRow> rows = WmiQuery(wmi, names, u"C", u"", u"ROOT\\X");
  ASSERT_EQ(rows.size(), 1u);
  // Stamp is absent because dates convert to nullopt, while Missing is recorded as "<empty>".
  EXPECT_EQ(rows[0],
            (WmiRow{{u"Model", u"Disk"}, {u"Data", u"<array>"}, {u"Missing", u"<empty>"}}));
  EXPECT_EQ(wmi.statements.back(), u"SELECT Model, Data, Missing, Stamp FROM C");
  EXPECT_EQ(wmi.namespaces.back(), u"ROOT\\X");

  const std::vector<WmiRawRow> raw = WmiQueryRaw(wmi, names, u"C", u"", u"ROOT\\X");
  ASSERT_EQ(raw.size(), 1u);
  // Model, Data and Stamp: the raw form keeps the date value but has no entry for Missing.
  EXPECT_EQ(raw[0].size(), 3u);
  EXPECT_FALSE(raw[0].contains(u"Missing"));
  EXPECT_EQ(std::get<std::vector<uint8_t>>(raw[0].at(u"Data").data), std::vector<uint8_t>{9});
}

TEST(WmiTest, ThisPlatformHasNoRows) {
  NoWmiProvider wmi;
  // NoWmiProvider returns no objects, so both forms give no rows whatever the statement.
  EXPECT_TRUE(WmiQuery(wmi, {u"Index"}, u"WIN32_NETWORKADAPTER", u"", u"ROOT\\CIMV2").empty());
  EXPECT_TRUE(
      WmiQueryRaw(wmi, {u"SMBiosData"}, u"MSSMBios_RawSMBiosTables", u"", u"ROOT\\WMI").empty());
}

}  // namespace
}  // namespace lanterna
