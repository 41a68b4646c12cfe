/*
 * Tests PayloadArchive on files written into a temporary folder: where FindMarker looks, how
 * ReadTable accepts or rejects a header and directory, and which member data ExtractEntry returns.
 * Packed builds an executable image followed by an archive; EntryStart locates a directory entry
 * and RewriteEntry edits one in place, descrambling and rescrambling it, so damage can be aimed at
 * a single field. Each case writes the file anew and builds a fresh PayloadArchive, because
 * ReadTable appends to the table an object already holds.
 */
#include "client/install/payload_archive.h"

#include <gtest/gtest.h>

#include <functional>

#include "client/install/install_test_support.h"
#include "tools/pack/payload_writer.h"

namespace lanterna {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// The marker's bytes as a string, to splice into filler.
const std::string kMarker(reinterpret_cast<const char*>(kArchiveMarker.data()),
                          kArchiveMarker.size());

// `length` filler bytes with a marker copy whose first byte lies `distance` bytes
// before the end, for each distance.
std::string FileWithMarkers(size_t length, std::initializer_list<size_t> distances) {
  std::string bytes(length, 'x');
  for (size_t d : distances)
    bytes.replace(length - d, kMarker.size(), kMarker);
  return bytes;
}

struct MarkerCase {
  const char* what;
  size_t length;
  std::initializer_list<size_t> distances;
  int64_t expected;
};

TEST(PayloadArchiveFindMarker, SearchesTheTailFromTheEnd) {
  // W = min(length / 2, 81,920); for 200 bytes W = 100, so candidates run from -8 to -99; 17 bytes
  // give W = 8, which the search rejects outright.
  const MarkerCase cases[] = {
      {"marker exactly 8 bytes before the end", 108, {8}, -8},
      {"marker W - 1 bytes before the end (W = 100)", 200, {99}, -99},
      {"marker W bytes before the end is not searched", 200, {100}, 0},
      {"W is capped at 81,920: last candidate", 400000, {81919}, -81919},
      {"W is capped at 81,920: first position past it", 400000, {81920}, 0},
      {"17 bytes: W = 8, nothing is tried", 17, {8}, 0},
      {"18 bytes: W = 9, only the last candidate", 18, {8}, -8},
      {"two copies: the one nearer the end wins", 1000, {300, 40}, -40},
      {"no marker at all", 1000, {}, 0},
      {"empty file", 0, {}, 0},
  };
  TempDir dir;
  for (const MarkerCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir.path() / "exe";
    WriteBytes(path, FileWithMarkers(c.length, c.distances));
    EXPECT_EQ(PayloadArchive(path).FindMarker(), c.expected);
  }
  EXPECT_EQ(PayloadArchive(dir.path() / "missing").FindMarker(), 0);
  // Neither a missing path nor a folder yields a marker.
  EXPECT_EQ(PayloadArchive(dir.path()).FindMarker(), 0) << "a folder is not a readable file";
}

// An executable image followed by an archive of the given members.
struct Packed {
  // 4096 bytes of image, so the first member's data starts at offset 4096.
  std::string image = std::string(4096, 'P');
  std::vector<PayloadMember> members = {{"Files.json", R"({"code":200})"},
                                        {"Setup.zip", std::string(3000, 'z')}};
  std::string Bytes(const PayloadKey& key = kPayloadKey) const {
    return image + BuildPayload(image.size(), members, key);
  }
};

// Offsets within Packed().Bytes(): the directory sits right before the 24-byte header.
size_t EntryStart(const std::string& file, size_t index) {
  // Entry 0 lies right before the header: it starts 24 + 84 = 108 bytes before the end of the
  // file.
  return file.size() - kArchiveHeaderSize - kArchiveEntrySize * (index + 1);
}

// Rewrites directory entry `index` of a packed file in place.
void RewriteEntry(std::string& file, size_t index, const std::function<void(ArchiveEntry&)>& edit) {
  auto* raw = reinterpret_cast<uint8_t*>(file.data() + EntryStart(file, index));
  // Scramble both removes and restores the scrambling, as ReadTable's use of it to descramble
  // shows.
  Scramble(raw, kArchiveEntrySize, kPayloadKey);
  ArchiveEntry entry = ArchiveEntry::Decode(raw);
  edit(entry);
  entry.Encode(raw);
  Scramble(raw, kArchiveEntrySize, kPayloadKey);
}

TEST(PayloadArchiveReadTable, ReadsTheDirectoryInEntryOrder) {
  TempDir dir;
  const auto path = dir.path() / "exe";
  WriteBytes(path, Packed().Bytes());
  PayloadArchive archive(path);
  const int64_t position = archive.FindMarker();
  // The header is the last 24 bytes and begins with the marker.
  ASSERT_EQ(position, -24);
  ASSERT_TRUE(archive.ReadTable(position));
  ASSERT_EQ(archive.table().size(), 2u);
  std::string_view name;
  ASSERT_TRUE(archive.table()[0].Name(name));
  EXPECT_EQ(name, "Files.json");
  // Offsets are absolute: the first member follows the 4096-byte image.
  EXPECT_EQ(archive.table()[0].offset, 4096u);
  ASSERT_TRUE(archive.table()[1].Name(name));
  EXPECT_EQ(name, "Setup.zip");
  EXPECT_EQ(archive.table()[1].size, 3000u);
}

TEST(PayloadArchiveReadTable, RejectsBadHeaders) {
  struct Case {
    const char* what;
    std::function<std::string()> file;
    int64_t position;
    size_t entriesKept;
  };
  const auto countZero = [] {
    Packed p;
    p.members.clear();
    return p.Bytes();
  };
  const auto badCrc = [] {
    std::string f = Packed().Bytes();
    f[f.size() - 4] ^= 1;  // a reserved byte, covered by the CRC
    return f;
  };
  const auto countTooLarge = [] {
    // Count 1000 with a valid CRC: the two real entries are read, then the
    // directory runs past the start of the file.
    Packed p;
    // With no image the file is 2 data bytes, 2 entries of 84 and the header: headerStart = 170,
    // and 170 / 84 = 2 entries are readable, so both are kept before the read fails.
    p.image = "";
    p.members = {{"A", "1"}, {"B", "2"}};
    std::string f = p.Bytes();
    ArchiveHeader h = ArchiveHeader::Decode(reinterpret_cast<const uint8_t*>(f.data()) + f.size() -
                                            kArchiveHeaderSize);
    h.count = 1000;
    h.crc = h.ComputeCrc();
    h.Encode(reinterpret_cast<uint8_t*>(f.data()) + f.size() - kArchiveHeaderSize);
    return f;
  };
  const Case cases[] = {
      {"count 0 with a correct CRC", countZero, -24, 0},
      {"header CRC wrong", badCrc, -24, 0},
      {"header cut off by the end of the file", [] { return Packed().Bytes() + "12345678"; }, -8,
       0},
      {"position not before the end", [] { return Packed().Bytes(); }, 0, 0},
      {"position before the start of the file", [] { return Packed().Bytes(); }, -1000000, 0},
      {"directory longer than the file", countTooLarge, -24, 2},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir.path() / "exe";
    WriteBytes(path, c.file());
    PayloadArchive archive(path);
    // Header cut off: it would start 8 bytes before the end. Position 0 is not before the end;
    // -1,000,000 lies before the file's start.
    EXPECT_FALSE(archive.ReadTable(c.position));
    EXPECT_EQ(archive.table().size(), c.entriesKept);
    std::string out;
    // No case leaves a table holding "Files.json"; countTooLarge keeps only A and B.
    EXPECT_FALSE(archive.ExtractEntry("Files.json", out));
  }
}

TEST(PayloadArchiveExtractEntry, FindsMembersAndRejectsDamage) {
  struct Case {
    const char* what;
    std::function<std::string()> file;
    const char* lookup;
    bool found;
    std::string data;
  };
  const std::string list = R"({"code":200})";
  const auto damaged = [](size_t at) {
    std::string f = Packed().Bytes();
    f[at] ^= 0x01;  // not 0x20, which would only change a letter's case
    return f;
  };
  const auto twoCopies = [](bool secondValid) {
    Packed p;
    p.members = {{"Files.json", "first"}, {"FILES.JSON", "second"}};
    std::string f = p.Bytes();
    if (!secondValid)
      f[p.image.size() + 5] ^= 1;  // first byte of "second"
    return f;
  };
  const auto unterminatedName = [] {
    // Entry 0's name field filled to the last byte: no terminating zero.
    std::string f = Packed().Bytes();
    // "Files.json" is 10 characters; spaces from there to the field's end remove every zero byte.
    RewriteEntry(f, 0, [](ArchiveEntry& e) { std::fill(e.name.begin() + 10, e.name.end(), ' '); });
    return f;
  };
  const auto beyondEnd = [] {
    // A later member whose data block lies past the end fails the whole lookup.
    Packed p;
    p.members = {{"Files.json", "ok"}, {"Files.json", std::string(10, 'y')}};
    std::string f = p.Bytes();
    // Data of 10 bytes starting 5 bytes before the end overruns the file.
    const auto offset = static_cast<uint32_t>(f.size() - 5);
    RewriteEntry(f, 1, [&](ArchiveEntry& e) { e.offset = offset; });
    return f;
  };
  PayloadKey otherKey = kPayloadKey;
  // The header is not scrambled, so the table still loads, but its entries decode to other bytes
  // and no name matches.
  otherKey[3] ^= 0xff;
  const Case cases[] = {
      {"exact name", [] { return Packed().Bytes(); }, "Files.json", true, list},
      {"\"files.json\" finds \"Files.json\"", [] { return Packed().Bytes(); }, "files.json", true,
       list},
      {"a name that is not there", [] { return Packed().Bytes(); }, "Option.json", false, ""},
      {"a prefix of a name is not the name", [] { return Packed().Bytes(); }, "Files", false, ""},
      {"corrupted directory entry name",
       [&] { return damaged(EntryStart(Packed().Bytes(), 0) + 21); }, "Files.json", false, ""},
      {"the other entry survives a damaged name",
       [&] { return damaged(EntryStart(Packed().Bytes(), 0) + 21); }, "Setup.zip", true,
       std::string(3000, 'z')},
      {"corrupted data block", [&] { return damaged(4096 + 3); }, "Files.json", false, ""},
      {"two valid copies: the last one wins", [&] { return twoCopies(true); }, "files.json", true,
       "second"},
      {"a corrupt later copy leaves the earlier one", [&] { return twoCopies(false); },
       "files.json", true, "first"},
      {"a name without its terminating zero matches nothing", unterminatedName, "Files.json", false,
       ""},
      {"data past the end of the file", beyondEnd, "Files.json", false, ""},
      {"archive scrambled with another key", [&] { return Packed().Bytes(otherKey); }, "Files.json",
       false, ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir.path() / "exe";
    WriteBytes(path, c.file());
    PayloadArchive archive(path);
    // A table that cannot be read leaves the archive without members; the lookup shows it.
    (void)archive.ReadTable(archive.FindMarker());
    // The sentinel shows that a failed lookup leaves the output unchanged.
    std::string out = "untouched";
    EXPECT_EQ(archive.ExtractEntry(c.lookup, out), c.found);
    EXPECT_EQ(out, c.found ? c.data : "untouched");
  }
}

TEST(PayloadArchiveExtractEntry, EmptyTableFindsNothing) {
  TempDir dir;
  WriteBytes(dir.path() / "exe", Packed().Bytes());
  std::string out;
  // ReadTable is never called, so the table is empty even though the file holds a valid archive.
  EXPECT_FALSE(PayloadArchive(dir.path() / "exe").ExtractEntry("Files.json", out));
}

}  // namespace
}  // namespace lanterna
