/*
 * Checks the order in which SmbiosInfo tries its sources and the header it builds from a
 * management row. Reports are compared against RenderSmbios run directly on RawTable output.
 * FakeTables serves preset firmware and stored tables, and kTable holds one type 1 structure whose
 * bytes 4 to 6 name strings 1 to 3.
 */
#include "client/device/smbios_info.h"

#include <gtest/gtest.h>

#include "client/device/fake_wmi.h"
#include "client/device/smbios_render.h"
#include "client/device/smbios_test_tables.h"

namespace lanterna {
namespace {

using testing::FakeWmiProvider;
using testing::RawTable;
using testing::SmbiosStructure;
using testing::StructureTable;

class FakeTables : public SmbiosTableBackend {
 public:
  std::optional<std::vector<uint8_t>> firmware;
  std::optional<std::vector<uint8_t>> stored;
  std::optional<std::vector<uint8_t>> FirmwareTable() override { return firmware; }
  std::optional<std::vector<uint8_t>> StoredTable() override { return stored; }
};

const std::vector<uint8_t> kTable = StructureTable(
    {SmbiosStructure(1, 0x08).Byte(4, 1).Byte(5, 2).Byte(6, 3).Strings({"Maker", "Box", "v1"})});

// The renderer's output for kTable under a given version is the reference that each source's
// report must equal.
std::string Expected(uint8_t major, uint8_t minor) {
  std::string report;
  const std::vector<uint8_t> raw = RawTable(major, minor, kTable);
  EXPECT_TRUE(RenderSmbios(raw.data(), raw.size(), report));
  return report;
}

TEST(SmbiosInfoTest, TakesTheFirstWayWithAnAcceptedTable) {
  NoWmiProvider wmi;
  auto tables = std::make_unique<FakeTables>();
  // Version 2.9 is refused by the parser and the provider has no rows, so Collect falls through to
  // the stored 2.3 copy.
  tables->firmware = RawTable(2, 9, kTable);  // refused version
  tables->stored = RawTable(2, 3, kTable);
  SmbiosInfo info(std::move(tables), wmi);
  info.Collect();
  EXPECT_EQ(info.Report(), Expected(2, 3));
  EXPECT_EQ(info.Report(), "  Manufacturer: Maker\n  ProductName: Box\n  Version: v1\n");
}

TEST(SmbiosInfoTest, NoReadableTableLeavesTheSectionEmpty) {
  NoWmiProvider wmi;
  SmbiosInfo info(std::make_unique<FakeTables>(), wmi);
  info.Collect();
  EXPECT_EQ(info.Report(), "");
}

// Integer types differ per property (Boolean, 8-bit, 32-bit signed), and the row is still turned
// into the same raw layout as RawTable(3, 2).
TEST(SmbiosInfoTest, ManagementRowIsBuiltIntoTheRawLayout) {
  FakeWmiProvider wmi;
  wmi.AddObject({{u"Used20CallingMethod", WmiValue::Boolean(false)},
                 {u"SmbiosMajorVersion", WmiValue::Unsigned(kWmiUi1, 3)},
                 {u"SmbiosMinorVersion", WmiValue::Unsigned(kWmiUi1, 2)},
                 {u"SMBiosData", WmiValue::Bytes(kTable)},
                 {u"Size", WmiValue::Signed(kWmiI4, static_cast<int64_t>(kTable.size()))}});
  SmbiosInfo info(std::make_unique<FakeTables>(), wmi);
  info.Collect();
  EXPECT_EQ(info.Report(), Expected(3, 2));

  // A row carrying only SMBiosData lacks the other four required properties, so FromWmi fails.
  FakeWmiProvider partial;
  partial.AddObject({{u"SMBiosData", WmiValue::Bytes(kTable)}});
  SmbiosInfo without(std::make_unique<FakeTables>(), partial);
  EXPECT_FALSE(without.FromWmi());
}

}  // namespace
}  // namespace lanterna
