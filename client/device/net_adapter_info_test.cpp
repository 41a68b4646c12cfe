/*
 * Drives NetAdapterInfo through a scripted backend and a management provider, checking what each
 * collection method puts in the report. FakeAdapters hands back whatever optional lists a test
 * sets, so each test decides which sources exist. Address builds HardwareAddress values of any
 * length. The cases cover the uninverted checksum, the order and numbering Finish imposes, the
 * length rule that tells the two current-address methods apart, the all-false result when no
 * source answers, and the filtering of management rows down to PCI adapters.
 */
#include "client/device/net_adapter_info.h"

#include <gtest/gtest.h>

#include "client/device/fake_wmi.h"

namespace lanterna {
namespace {

using testing::FakeWmiProvider;

// Both lists stay nullopt unless a test sets them, and a nullopt list is how a test says that the
// backend has nothing to enumerate for that method.
class FakeAdapters : public NetAdapterBackend {
 public:
  std::optional<std::vector<std::string>> permanent;
  std::optional<std::vector<HardwareAddress>> current;
  int currentCalls = 0;

  std::optional<std::vector<std::string>> PermanentMacs() override { return permanent; }
  std::optional<std::vector<HardwareAddress>> CurrentAddresses() override {
    ++currentCalls;
    return current;
  }
};

// length records the full input size while at most 8 bytes are copied, so a 10-byte vector yields
// length 10 over an 8-byte array; callers must not trust length as a bound on bytes.
HardwareAddress Address(std::vector<uint8_t> bytes) {
  HardwareAddress a;
  a.length = bytes.size();
  std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 8), a.bytes.begin());
  return a;
}

// The empty string gives 0 because the register starts at 0, no byte is processed and there is no
// final inversion to change it.
TEST(MacChecksumTest, IsTheUninvertedCrcFromZero) {
  EXPECT_EQ(MacChecksum("abc"), 3395655888u);
  EXPECT_EQ(MacChecksum(""), 0u);
}

// Finish drops the empty MAC, so three AddRecord calls yield only two records, numbered #0 and #1
// after sorting, and the upper-case input is rendered lower-cased.
TEST(NetAdapterInfoTest, FinishLowerCasesNumbersAndSortsByChecksum) {
  NoWmiProvider wmi;
  NetAdapterInfo info(std::make_unique<FakeAdapters>(), wmi);
  info.AddRecord("abc");
  info.AddRecord("");
  info.AddRecord("00D861AABBCC");
  info.Finish();
  // Ascending checksums (469624198 < 3395655888), not collection order.
  EXPECT_EQ(info.Report(),
            "NetAdapter Info for type #0\n  Number: 469624198\n  MAC Address: 00d861aabbcc\n"
            "NetAdapter Info for type #1\n  Number: 3395655888\n  MAC Address: abc\n");
}

TEST(NetAdapterInfoTest, PermanentAddressesComeFirst) {
  NoWmiProvider wmi;
  auto backend = std::make_unique<FakeAdapters>();
  backend->permanent = std::vector<std::string>{"A0B1C2D3E4F5"};
  NetAdapterInfo info(std::move(backend), wmi);
  EXPECT_TRUE(info.CollectBySetupApi());
  EXPECT_NE(info.Report().find("  MAC Address: a0b1c2d3e4f5\n"), std::string::npos);
}

// Both methods read the same two addresses; only their length rule differs, so the 8-byte address
// separates them.
TEST(NetAdapterInfoTest, CurrentAddressMethodsDifferInTheLengthsTheyTake) {
  NoWmiProvider wmi;
  auto backend = std::make_unique<FakeAdapters>();
  backend->current = std::vector<HardwareAddress>{
      Address({0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}),
      Address({0x80, 0x00, 0x02, 0x08, 0xFE, 0x80, 0x00, 0x00})};  // an 8-byte address
  NetAdapterInfo info(std::move(backend), wmi);
  // The 8-byte address is skipped here because only 6-byte addresses are taken, so none of its
  // digits ("8000") reach the report.
  ASSERT_TRUE(info.CollectByAdaptersInfo());
  EXPECT_EQ(info.Report().find("8000"), std::string::npos);
  EXPECT_NE(info.Report().find("  MAC Address: 001122aabbcc\n"), std::string::npos);
  // This method keeps the first six bytes 80 00 02 08 fe 80 of the long address, so the report
  // holds two records and gains a type #1 header.
  ASSERT_TRUE(info.CollectByAdaptersAddresses());
  EXPECT_NE(info.Report().find("  MAC Address: 80000208fe80\n"), std::string::npos);
  EXPECT_NE(info.Report().find("NetAdapter Info for type #1\n"), std::string::npos);
}

// With both backend lists nullopt and a provider with no rows, each of the five methods returns
// false, including CollectByClassKey, which has no source at all.
TEST(NetAdapterInfoTest, MethodsWithoutASourceReturnFalseWithAnEmptyReport) {
  NoWmiProvider wmi;
  NetAdapterInfo info(std::make_unique<FakeAdapters>(), wmi);
  EXPECT_FALSE(info.CollectBySetupApi());
  EXPECT_FALSE(info.CollectByWmi());
  EXPECT_FALSE(info.CollectByClassKey());
  EXPECT_FALSE(info.CollectByAdaptersInfo());
  EXPECT_FALSE(info.CollectByAdaptersAddresses());
  EXPECT_EQ(info.Report(), "");
}

// Of the three rows only the one whose device ID starts with PCI is kept; the USB and ROOT rows
// are dropped. The colons of its MAC are removed and the digits lower-cased before the checksum is
// taken.
TEST(NetAdapterInfoTest, ManagementRowsKeepPciAdaptersWithoutSeparators) {
  FakeWmiProvider wmi;
  wmi.AddObject({{u"MACAddress", WmiValue::Text(u"00:11:22:AA:BB:CC")},
                 {u"PNPDeviceID", WmiValue::Text(u"PCI\\VEN_8086&DEV_15B8")}});
  wmi.AddObject({{u"MACAddress", WmiValue::Text(u"02:00:00:00:00:01")},
                 {u"PNPDeviceID", WmiValue::Text(u"USB\\VID_0BDA")}});
  wmi.AddObject({{u"MACAddress", WmiValue::Text(u"02:00:00:00:00:02")},
                 {u"PNPDeviceID", WmiValue::Text(u"ROOT\\NET\\0000")}});
  NetAdapterInfo info(std::make_unique<FakeAdapters>(), wmi);
  ASSERT_TRUE(info.CollectByWmi());
  EXPECT_EQ(info.Report(),
            "NetAdapter Info for type #0\n  Number: 1572932278\n  MAC Address: 001122aabbcc\n");
}

}  // namespace
}  // namespace lanterna
