/*
 * Tests DiskInfo with a fake disk backend and either a fake or an empty management provider. It
 * covers filtering and stable sorting, empty and failing enumeration, the cleaning and numbering
 * of query rows, and strtoul-like number parsing.
 */
#include "client/device/disk_info.h"

#include <gtest/gtest.h>

#include "client/device/fake_wmi.h"

namespace lanterna {
namespace {

using testing::FakeWmiProvider;

// Returns a copy of the same result on every call; nullopt plays an enumeration that cannot start.
class FakeDisks : public DiskBackend {
 public:
  explicit FakeDisks(std::optional<std::vector<DiskRecord>> disks) : disks_(std::move(disks)) {}
  std::optional<std::vector<DiskRecord>> ReadDisks() override { return disks_; }

 private:
  std::optional<std::vector<DiskRecord>> disks_;
};

std::unique_ptr<DiskBackend> Disks(std::optional<std::vector<DiskRecord>> disks) {
  return std::make_unique<FakeDisks>(std::move(disks));
}

TEST(DiskInfoTest, RendersDisksSortedByNumberAndDropsThoseWithoutModel) {
  NoWmiProvider wmi;
  // After the record without a model is dropped, sorting by number puts ST1000DM010 first. Backend
  // strings are rendered as given, including the trailing space and the empty firmware.
  DiskInfo info(Disks(std::vector<DiskRecord>{{1, "Samsung SSD 970", "S4EW", "2B2QEXM7"},
                                              {0, "ST1000DM010 ", "Z9A1", ""},
                                              {0, "", "NOMODEL", "1"}}),
                wmi);
  // Resetting first changes nothing, because the collection method resets anyway.
  info.Reset();
  EXPECT_TRUE(info.CollectBySetupApi());
  EXPECT_EQ(info.Report(),
            "Disk Info for type #0\n  Number: 0\n  Model: ST1000DM010 \n  SerialNumber: Z9A1\n"
            "  FirmwareRevision: \n"
            "Disk Info for type #1\n  Number: 1\n  Model: Samsung SSD 970\n  SerialNumber: S4EW\n"
            "  FirmwareRevision: 2B2QEXM7\n");
}

TEST(DiskInfoTest, EqualNumbersKeepCollectionOrder) {
  NoWmiProvider wmi;
  // Both disks have number 0, so stable sorting must keep B before A.
  DiskInfo info(Disks(std::vector<DiskRecord>{{0, "B", "1", ""}, {0, "A", "2", ""}}), wmi);
  ASSERT_TRUE(info.CollectBySetupApi());
  EXPECT_LT(info.Report().find("Model: B"), info.Report().find("Model: A"));
}

TEST(DiskInfoTest, NothingListedOrNoEnumerationLeavesTheReportEmpty) {
  NoWmiProvider wmi;
  DiskInfo none(Disks(std::vector<DiskRecord>{}), wmi);
  EXPECT_FALSE(none.CollectBySetupApi());
  EXPECT_EQ(none.Report(), "");
  // With nullopt from the backend and no management rows, both methods fail and the report stays
  // empty.
  DiskInfo broken(Disks(std::nullopt), wmi);
  EXPECT_FALSE(broken.CollectBySetupApi());
  EXPECT_FALSE(broken.CollectByWmi());
  EXPECT_EQ(broken.Report(), "");
}

TEST(DiskInfoTest, ManagementRowsAreCleanedAndNumbered) {
  FakeWmiProvider wmi;
  // First row: the leading spaces are trimmed from the model and the empty serial is rendered as
  // "None". Although Index is 3, the number is 0, because the absent Number reads as "<empty>" and
  // is chosen first.
  wmi.AddObject({{u"Model", WmiValue::Text(u"  WDC WD10")},
                 {u"SerialNumber", WmiValue::Text(u"")},
                 {u"Index", WmiValue::Unsigned(kWmiUi4, 3)}});
  // Second row: " 12abc" parses to 12. FirmwareRevision "1.0" is passed over, because the absent
  // FirmwareVersion reads as the non-empty "<empty>".
  wmi.AddObject({{u"Model", WmiValue::Text(u"NVMe X")},
                 {u"SerialNumber", WmiValue::Text(u"ABC")},
                 {u"FirmwareRevision", WmiValue::Text(u"1.0")},
                 {u"Number", WmiValue::Text(u" 12abc")}});
  DiskInfo info(Disks(std::nullopt), wmi);
  EXPECT_TRUE(info.CollectByWmi());
  // Absent properties are recorded as "<empty>", which is not empty text.
  EXPECT_EQ(info.Report(),
            "Disk Info for type #0\n  Number: 0\n  Model: WDC WD10\n  SerialNumber: None\n"
            "  FirmwareRevision: <empty>\n"
            "Disk Info for type #1\n  Number: 12\n  Model: NVMe X\n  SerialNumber: ABC\n"
            "  FirmwareRevision: <empty>\n");
  // The first query already returned rows, so no fallback ran; an empty filter adds no WHERE
  // clause.
  EXPECT_EQ(wmi.statements.front(),
            u"SELECT Number, Model, SerialNumber, FirmwareVersion FROM MSFT_Disk");
}

// A negative number gives 0, and an overflowing number saturates at the 32-bit maximum.
TEST(DiskInfoTest, ParsesNumbersLikeStrtoul) {
  EXPECT_EQ(ParseUnsignedText("7"), 7u);
  EXPECT_EQ(ParseUnsignedText("  42 "), 42u);
  EXPECT_EQ(ParseUnsignedText("x1"), 0u);
  EXPECT_EQ(ParseUnsignedText("<empty>"), 0u);
  EXPECT_EQ(ParseUnsignedText("-3"), 0u);
  EXPECT_EQ(ParseUnsignedText("99999999999"), 4294967295u);
}

}  // namespace
}  // namespace lanterna
