/*
 * Exercises SmbiosParser, RenderSmbios and the entry-point converters on tables built with the
 * test helpers. Bios, Processor and Memory each build one structure, of types 0, 4 and 17, with
 * fields at the offsets the renderer reads. The table-driven cases vary the header version to show
 * which lines each version gates, and the truncation cases show that reads past the table give
 * zeros and empty strings. The last two tests rebuild raw tables from handmade entry points and
 * dump files and compare them with RawTable.
 */
#include "client/device/smbios_parser.h"

#include <gtest/gtest.h>

#include "client/device/smbios_entry_point.h"
#include "client/device/smbios_render.h"
#include "client/device/smbios_test_tables.h"

namespace lanterna {
namespace {

using testing::RawTable;
using testing::SmbiosStructure;
using testing::StructureTable;

// With the default length 0x18 the release bytes at 0x14 to 0x17 lie in the formatted area. A
// shorter length such as 0x12 leaves those offsets inside the string set. The word 0xE800 at 0x06
// renders as segment 59392, and the ROM byte at 0x09 renders as (n + 1) * 64 KiB, so 0xFF gives
// 16384.
SmbiosStructure Bios(uint8_t length = 0x18) {
  SmbiosStructure s(0, length);
  s.Byte(0x04, 1).Byte(0x05, 2).Word(0x06, 0xE800).Byte(0x08, 3).Byte(0x09, 0xFF);
  if (length >= 0x18) {
    s.Byte(0x14, 5).Byte(0x15, 17).Byte(0x16, 255).Byte(0x17, 0);
  }
  return s.Strings({"American Megatrends Inc.", "1.0.7", "03/14/2024"});
}

// The eight ID bytes at 0x08 are printed as hex with a trailing space. Core, enabled and thread
// counts sit at 0x23 to 0x25, and the family word 0x0107 renders as 263.
SmbiosStructure Processor() {
  SmbiosStructure s(4, 0x30);
  s.Byte(0x04, 1).Byte(0x06, 0xC6).Byte(0x07, 2).Byte(0x10, 3);
  const uint8_t id[8] = {0xE9, 0x06, 0x09, 0x00, 0xFF, 0xFB, 0xEB, 0xBF};
  for (size_t i = 0; i < 8; ++i) {
    s.Byte(0x08 + i, id[i]);
  }
  s.Byte(0x23, 8).Byte(0x24, 6).Byte(0x25, 16).Word(0x28, 0x0107);
  return s.Strings({"U3E1", "Intel(R) Corporation", "Intel(R) Core(TM) i7-7700K"});
}

// The size word at 0x0C is in MiB and the speed word at 0x15 in MHz. A size of 0 is an empty slot
// that renders nothing.
SmbiosStructure Memory(uint16_t size) {
  SmbiosStructure s(17, 0x28);
  s.Word(0x0C, size).Word(0x15, 3200).Byte(0x17, 1).Byte(0x1A, 2);
  return s.Strings({"Kingston", "KF432C16BB/8 "});
}

// The return value is dropped because each case compares the text written; a refused table shows
// up as an empty string.
std::string Render(const std::vector<uint8_t>& raw) {
  std::string report;
  (void)RenderSmbios(raw.data(), raw.size(), report);  // the cases compare what it wrote
  return report;
}

// Each case checks three things: acceptance, the stored version (3.x or later clamped to 0x0300)
// and whether rendering writes anything.
TEST(SmbiosParserTest, AcceptsVersionsTwoZeroToTwoEightAndThreeUp) {
  struct Case {
    uint8_t major, minor;
    bool accepted;
    uint16_t version;
  } cases[] = {
      {1, 9, false, 0},     {2, 0, true, 0x0200}, {2, 3, true, 0x0203}, {2, 8, true, 0x0208},
      {2, 9, false, 0},     {2, 10, false, 0},    {2, 255, false, 0},   {3, 0, true, 0x0300},
      {3, 4, true, 0x0300}, {4, 1, true, 0x0300},
  };
  const std::vector<uint8_t> table = StructureTable({Bios()});
  for (const Case& c : cases) {
    const std::vector<uint8_t> raw = RawTable(c.major, c.minor, table);
    SmbiosParser parser(raw.data(), raw.size());
    EXPECT_EQ(parser.Accepted(), c.accepted) << int(c.major) << "." << int(c.minor);
    EXPECT_EQ(parser.Version(), c.version) << int(c.major) << "." << int(c.minor);
    EXPECT_EQ(Render(raw).empty(), !c.accepted) << int(c.major) << "." << int(c.minor);
  }
}

TEST(SmbiosParserTest, RejectsBuffersWithoutHeader) {
  // Seven bytes are one short of the 8-byte header, so the parser refuses the buffer even though
  // the version byte would pass.
  const uint8_t raw[7] = {0, 3, 0, 0, 0, 0, 0};
  EXPECT_FALSE(SmbiosParser(raw, sizeof raw).Accepted());
  EXPECT_FALSE(SmbiosParser(nullptr, 0).Accepted());
}

// Bios has three strings, so numbers 4 to 255 must come back empty instead of reading into the
// Memory structure's bytes.
TEST(SmbiosParserTest, StringLookupCountsFromOneAndStopsAtTheSetEnd) {
  // A structure follows: numbers past the set never reach into its bytes.
  const std::vector<uint8_t> raw = RawTable(2, 8, StructureTable({Bios(), Memory(8192)}));
  SmbiosParser parser(raw.data(), raw.size());
  ASSERT_TRUE(parser.Next());
  EXPECT_EQ(parser.Type(), 0);
  EXPECT_EQ(parser.Length(), 0x18);
  EXPECT_EQ(parser.String(0), "");
  EXPECT_EQ(parser.String(1), "American Megatrends Inc.");
  EXPECT_EQ(parser.String(3), "03/14/2024");
  EXPECT_EQ(parser.String(4), "");
  EXPECT_EQ(parser.String(5), "");
  EXPECT_EQ(parser.String(6), "");
  EXPECT_EQ(parser.String(255), "");
  ASSERT_TRUE(parser.Next());
  EXPECT_EQ(parser.Type(), 17);
  EXPECT_EQ(parser.String(2), "KF432C16BB/8 ");
  EXPECT_EQ(parser.String(3), "");
  // A second call after the end still returns false because ended_ stays set.
  EXPECT_FALSE(parser.Next());
  EXPECT_FALSE(parser.Next());
}

struct RenderCase {
  const char* name;
  uint8_t major, minor;
  std::vector<SmbiosStructure> structures;
  std::string expected;
};

TEST(SmbiosRenderTest, RendersEachTypeWithItsLabelsGatesAndFormats) {
  // Each case is rendered under its own version. The string-index case has byte 4 set to 0 and
  // byte 5 set to 7 (past the single string), and both render empty. The system case's string 4,
  // at byte 7, never appears in the output. In the last case, type 127 stops the walk, so the type
  // 1 structure after it is never rendered.
  const RenderCase cases[] = {
      {"bios 2.4 with releases, ROM size 0xFF",
       2,
       4,
       {Bios()},
       "  Vendor: American Megatrends Inc.\n"
       "  BIOSVersion: 1.0.7\n"
       "  BIOSStartingSegment: 59392\n"
       "  BIOSReleaseDate: 03/14/2024\n"
       "  BIOSROMSize: 16384 KiB\n"
       "  SystemBIOSMajorRelease: 5\n"
       "  SystemBIOSMinorRelease: 17\n"
       "  EmbeddedFirmwareMajorRelease: 255\n"
       "  EmbeddedFirmwareMinorRelease: 0\n"},
      {"bios 2.3 has no release lines",
       2,
       3,
       {Bios(0x12)},
       "  Vendor: American Megatrends Inc.\n"
       "  BIOSVersion: 1.0.7\n"
       "  BIOSStartingSegment: 59392\n"
       "  BIOSReleaseDate: 03/14/2024\n"
       "  BIOSROMSize: 16384 KiB\n"},
      {"system 2.4, SKU and family",
       2,
       4,
       {SmbiosStructure(1, 0x1B)
            .Byte(4, 1)
            .Byte(5, 2)
            .Byte(6, 3)
            .Byte(7, 4)
            .Byte(0x19, 5)
            .Byte(0x1A, 6)
            .Strings({"Dell Inc.", "XPS 15", "1.2", "SERIAL-NOT-SHOWN", "SKU 0A", "XPS"})},
       "  Manufacturer: Dell Inc.\n  ProductName: XPS 15\n  Version: 1.2\n"
       "  SKUNumber: SKU 0A\n  Family: XPS\n"},
      {"system 2.3 has no SKU nor family",
       2,
       3,
       {SmbiosStructure(1, 0x19).Byte(4, 1).Byte(5, 2).Byte(6, 3).Strings({"A", "B", "C"})},
       "  Manufacturer: A\n  ProductName: B\n  Version: C\n"},
      {"string index 0 and out of range",
       3,
       0,
       {SmbiosStructure(2, 0x0F)
            .Byte(4, 0)
            .Byte(5, 7)
            .Byte(6, 1)
            .Word(0x0B, 0x0003)
            .Byte(0x0D, 10)
            .Strings({"Rev 1"})},
       "  Manufacturer: \n  Product: \n  Version: Rev 1\n  ChassisHandle: 3\n  BoardType: 10\n"},
      {"processor 2.6: id bytes, cores, family 2",
       2,
       6,
       {Processor()},
       "  SocketDesignation: U3E1\n"
       "  ProcessorFamily: 198\n"
       "  ProcessorManufacturer: Intel(R) Corporation\n"
       "  ProcessorVersion: Intel(R) Core(TM) i7-7700K\n"
       "  ProcessorID: e9 06 09 00 ff fb eb bf \n"
       "  CoreCount: 8\n"
       "  CoreEnabled: 6\n"
       "  ThreadCount: 16\n"
       "  ProcessorFamily2: 263\n"},
      {"processor 2.3 has no core lines",
       2,
       3,
       {Processor()},
       "  SocketDesignation: U3E1\n"
       "  ProcessorFamily: 198\n"
       "  ProcessorManufacturer: Intel(R) Corporation\n"
       "  ProcessorVersion: Intel(R) Core(TM) i7-7700K\n"
       "  ProcessorID: e9 06 09 00 ff fb eb bf \n"},
      {"memory: empty slot silent, 8192 MiB, raw 0x7FFF",
       3,
       2,
       {Memory(0), Memory(8192), Memory(0x7FFF)},
       "  Speed: 3200 MHz\n  Manufacturer: Kingston\n  PartNumber: KF432C16BB/8 \n"
       "  Size: 8192 MiB\n"
       "  Speed: 3200 MHz\n  Manufacturer: Kingston\n  PartNumber: KF432C16BB/8 \n"
       "  Size: 32767 MiB\n"},
      {"memory below 2.3 writes nothing", 2, 2, {Memory(8192)}, ""},
      {"other types write nothing; type 127 ends the walk",
       2,
       8,
       {SmbiosStructure(3, 0x15).Strings({"Chassis"}), SmbiosStructure(127, 4),
        SmbiosStructure(1, 0x08).Byte(4, 1).Strings({"after the end"})},
       ""},
  };
  for (const RenderCase& c : cases) {
    EXPECT_EQ(Render(RawTable(c.major, c.minor, StructureTable(c.structures))), c.expected)
        << c.name;
  }
}

// Each truncated buffer must render without reading past the held bytes. The nine-byte cut keeps
// the segment word but loses the ROM byte, which reads as 0 and gives (0 + 1) * 64 = 64 KiB.
TEST(SmbiosRenderTest, NeverReadsPastTheTable) {
  const std::vector<uint8_t> full = StructureTable({Bios()});
  struct Case {
    const char* name;
    std::vector<uint8_t> raw;
    std::string expected;
  } cases[] = {
      // Cut inside the formatted area: fields beyond read as zero, strings as empty.
      {"cut after nine bytes", RawTable(2, 3, std::vector<uint8_t>(full.begin(), full.begin() + 9)),
       "  Vendor: \n  BIOSVersion: \n  BIOSStartingSegment: 59392\n  BIOSReleaseDate: \n"
       "  BIOSROMSize: 64 KiB\n"},
      // The header promises more than the buffer holds.
      {"declared length beyond the buffer",
       RawTable(2, 3, std::vector<uint8_t>(full.begin(), full.begin() + 9), 4096),
       "  Vendor: \n  BIOSVersion: \n  BIOSStartingSegment: 59392\n  BIOSReleaseDate: \n"
       "  BIOSROMSize: 64 KiB\n"},
      // A string set without its final NUL: the last string runs to the table end.
      {"missing terminator", RawTable(2, 3, std::vector<uint8_t>(full.begin(), full.end() - 1)),
       "  Vendor: American Megatrends Inc.\n  BIOSVersion: 1.0.7\n  BIOSStartingSegment: 59392\n"
       "  BIOSReleaseDate: 03/14/2024\n  BIOSROMSize: 16384 KiB\n"},
      // Bytes beyond the declared length are not part of the table.
      {"declared length shorter than the bytes held",
       RawTable(2, 3, StructureTable({Bios(), Memory(4096)}), static_cast<int64_t>(full.size())),
       "  Vendor: American Megatrends Inc.\n  BIOSVersion: 1.0.7\n  BIOSStartingSegment: 59392\n"
       "  BIOSReleaseDate: 03/14/2024\n  BIOSROMSize: 16384 KiB\n"},
      {"empty table", RawTable(3, 0, {}), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Render(c.raw), c.expected) << c.name;
  }
}

// The formatted area ends at 0x12, so offsets 0x14 and 0x15 fall on the third and fourth bytes of
// string 1.
TEST(SmbiosRenderTest, ShortStructureReadsItsStringSetForLaterFields) {
  // A 2.4 table whose BIOS structure has only the 2.0 area: the release
  // fields come from the bytes of its string set ("American...": 'e' = 101, 'r' = 114).
  const std::string report = Render(RawTable(2, 4, StructureTable({Bios(0x12)})));
  EXPECT_NE(report.find("  SystemBIOSMajorRelease: 101\n  SystemBIOSMinorRelease: 114\n"),
            std::string::npos)
      << report;
}

// The "_SM3_" buffer is exactly its 0x18-byte minimum, with the version at 0x07 and 0x08. Its
// length and address fields stay zero because the table is passed separately.
TEST(SmbiosEntryPointTest, BuildsTheRawLayoutFromEntryPointAndTable) {
  const std::vector<uint8_t> table = StructureTable({Bios()});
  std::vector<uint8_t> sm3(0x18, 0);
  std::copy_n("_SM3_", 5, sm3.begin());
  sm3[0x07] = 3;
  sm3[0x08] = 5;
  std::optional<std::vector<uint8_t>> raw = RawTableFromEntryPoint(sm3, table);
  ASSERT_TRUE(raw);
  EXPECT_EQ(*raw, RawTable(3, 5, table));

  std::vector<uint8_t> sm2(0x1F, 0);
  std::copy_n("_SM_", 4, sm2.begin());
  sm2[0x06] = 2;
  sm2[0x07] = 7;
  raw = RawTableFromEntryPoint(sm2, table);
  ASSERT_TRUE(raw);
  // Here the result is compared by rendering rather than byte for byte; the "_SM_" revision comes
  // from offset 0x1E, which is 0.
  EXPECT_EQ(Render(*raw), Render(RawTable(2, 7, table)));

  // A "_SM_" anchor in 0x10 bytes is below that layout's 0x1F minimum, and a buffer with no anchor
  // is refused by RawTableFromEntryPoint, unlike RawTableFromFile.
  EXPECT_FALSE(
      RawTableFromEntryPoint(std::vector<uint8_t>(sm2.begin(), sm2.begin() + 0x10), table));
  EXPECT_FALSE(RawTableFromEntryPoint(std::vector<uint8_t>(0x20, 0), table));
}

TEST(SmbiosEntryPointTest, ReadsDumpFilesAndRawFiles) {
  const std::vector<uint8_t> table = StructureTable({Bios(), Processor()});
  // A binary dump: the entry point, padding to 32, then the table at 32.
  std::vector<uint8_t> dump(32, 0);
  std::copy_n("_SM3_", 5, dump.begin());
  dump[0x07] = 3;
  dump[0x08] = 0;
  // The "_SM3_" length is a 4-byte field at 0x0C and the address an 8-byte field at 0x10, here 32,
  // just past the padding.
  dump[0x0C] = static_cast<uint8_t>(table.size());
  dump[0x0D] = static_cast<uint8_t>(table.size() >> 8);
  dump[0x10] = 32;
  dump.insert(dump.end(), table.begin(), table.end());
  std::optional<std::vector<uint8_t>> raw = RawTableFromFile(dump);
  ASSERT_TRUE(raw);
  EXPECT_EQ(*raw, RawTable(3, 0, table));

  // The legacy entry point keeps the version as one BCD byte.
  std::vector<uint8_t> legacy(32, 0);
  std::copy_n("_DMI_", 5, legacy.begin());
  // The legacy layout keeps its length at 0x06 and its address at 0x08, both narrower than in
  // "_SM3_".
  legacy[0x06] = static_cast<uint8_t>(table.size());
  legacy[0x07] = static_cast<uint8_t>(table.size() >> 8);
  legacy[0x08] = 32;
  legacy[0x0E] = 0x26;
  legacy.insert(legacy.end(), table.begin(), table.end());
  raw = RawTableFromFile(legacy);
  ASSERT_TRUE(raw);
  EXPECT_EQ(Render(*raw), Render(RawTable(2, 6, table)));

  // A table address past the end of the file is refused.
  dump[0x10] = 0xF0;
  dump[0x11] = 0xFF;
  EXPECT_FALSE(RawTableFromFile(dump));

  // Anything without an anchor is the raw layout already.
  const std::vector<uint8_t> plain = RawTable(2, 8, table);
  // The raw table has no anchor at its front, so it comes back as an identical copy.
  EXPECT_EQ(RawTableFromFile(plain), plain);
}

}  // namespace
}  // namespace lanterna
