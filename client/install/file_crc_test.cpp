/*
 * Checks FileCrc32 against zlib's crc32_z over generated content whose sizes sit just past vector,
 * page and read-block boundaries, once after asking the system to drop the cached pages, and
 * checks that an empty file, a FIFO, a folder and a missing path all give 0.
 */
#include "client/install/file_crc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

#include "client/install/install_test_support.h"

namespace lanterna {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// Seeded with 0 as FileCrc32 is, so equal values show both compute the same CRC-32 over the whole
// content.
uint32_t ZlibCrc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

// Repeatable bytes: each one is the top 8 bits of a 32-bit state advanced by multiply-and-add with
// unsigned wraparound from 11, so every run writes the same content for a given size, unlike a
// zero fill.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 11;
  for (char& c : bytes)
    c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  return bytes;
}

// Asks the system to drop the file's pages, so the next pass finds them on disk
// (a hint: the pages may stay, and the CRC must be the same either way).
void DropCachedPages(const std::filesystem::path& path) {
  // fdatasync comes first because pages not yet written back are not dropped by
  // POSIX_FADV_DONTNEED.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // ASSERT_GE returns only from this helper, so a failed open records a failure while the caller
  // still compares the CRC.
  ASSERT_GE(fd, 0);
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

// Sizes straddle the boundaries the implementation cares about, e.g. 4097 is one byte past a
// 4096-byte page and 128 * 1024 + 1 forces a second, one-byte read block.
TEST(FileCrc32, MatchesZlibOverTheWholeContent) {
  struct Case {
    const char* what;
    size_t size;
    bool dropPages;
  } const cases[] = {
      {"one byte", 1, false},
      {"less than one vector step", 15, false},
      {"vector steps and a tail", 64 * 9 + 13, false},
      {"one page and a byte", 4097, false},
      {"one read block and a byte", 128 * 1024 + 1, false},
      {"several megabytes, not a whole number of pages", (3 << 20) + 7, false},
      {"pages the system was asked to drop", (1 << 20) + 3, true},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const auto path = dir.path() / "file";
    const std::string bytes = Pattern(c.size);
    WriteBytes(path, bytes);
    if (c.dropPages)
      DropCachedPages(path);
    EXPECT_EQ(FileCrc32(path), ZlibCrc(bytes)) << c.what;
  }
}

// Each of these yields 0, whether the path cannot be opened or a read returns nothing.
TEST(FileCrc32, GivesZeroForWhatHoldsNoContent) {
  TempDir dir;
  WriteBytes(dir.path() / "empty", "");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0644), 0);
  std::filesystem::create_directory(dir.path() / "folder");
  for (const char* name : {"empty", "fifo", "folder", "missing"})
    EXPECT_EQ(FileCrc32(dir.path() / name), 0u) << name;
}

}  // namespace
}  // namespace lanterna
