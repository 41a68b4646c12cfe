/*
 * Exercises PartFile and Validator against a real folder per test: each test opens a PartFile,
 * writes, then closes or completes it and inspects the files on disk with the plain read and write
 * helpers. SetUp names the folder from the process id and the test name, so separate tests and
 * concurrent runs never share files, and TearDown removes it. The cases cover validator round
 * trips, when partial data survives a reopen, the length check and no-replace rule at completion,
 * byte order across many writes and write-behind windows, refused opens, the exclusive lock and
 * RemoveTemporary.
 */
#include "engines/download/part_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engines/download/include/xldl_api.h"

namespace lanterna::xldl {
namespace {

namespace fs = std::filesystem;

// Binary mode, so the bytes compare exactly with what PartFile wrote.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// before the next line runs.
void WriteAll(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

class PartFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("xldl_part_" + std::to_string(::getpid()) + "_" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything left by an earlier run that stopped before TearDown.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  // Length 10 matters below: ten bytes complete, and eleven bytes on disk exceed it.
  Validator validator_{"\"abc\"", "Wed, 16 Dec 2026 05:00:00 GMT", 10};
};

TEST_F(PartFileTest, ValidatorRoundTripsAndRejectsOtherText) {
  Validator parsed;
  ASSERT_TRUE(Validator::Parse(validator_.Serialize(), &parsed));
  EXPECT_EQ(parsed, validator_);
  // Neither the empty text nor a lone etag line has a length line, and Parse requires one.
  EXPECT_FALSE(Validator::Parse("", &parsed));
  EXPECT_FALSE(Validator::Parse("etag=x\n", &parsed));
  // strtoll consumes nothing of "abc", so end equals the start and the record is rejected.
  EXPECT_FALSE(Validator::Parse("length=abc\n", &parsed));
  EXPECT_FALSE(Validator::Parse("garbage\n", &parsed));
  // IfRange returns any non-empty etag, weak ones included; the weak tag is dropped before a
  // validator is saved, not here.
  EXPECT_EQ((Validator{"W/\"x\"", "", 1}.IfRange()), "W/\"x\"");
  EXPECT_EQ((Validator{"", "date", 1}.IfRange()), "date");
}

TEST_F(PartFileTest, KeepsDataOnlyWithAUsableValidator) {
  {
    PartFile part;
    ASSERT_EQ(part.Open(dir_.string(), "f.bin"), 0);
    ASSERT_EQ(part.SaveValidator(validator_), 0);
    ASSERT_EQ(part.Write("hello", 5), 0);
    // Close truncates only to the current size, so the file holds exactly the five written bytes.
    part.Close();
  }
  EXPECT_EQ(ReadAll(dir_ / "f.bin.part"), "hello");
  {
    PartFile part;
    ASSERT_EQ(part.Open(dir_.string(), "f.bin"), 0);
    // The offset comes from the file's size, 5, because the saved validator made it usable.
    EXPECT_EQ(part.Offset(), 5);
    EXPECT_EQ(part.Saved(), validator_);
  }
  // Without its validator the data cannot be trusted and is dropped.
  fs::remove(dir_ / "f.bin.part.meta");
  {
    PartFile part;
    ASSERT_EQ(part.Open(dir_.string(), "f.bin"), 0);
    EXPECT_EQ(part.Offset(), 0);
  }
  // Restart truncated the data but kept the file, which stays open and locked.
  EXPECT_EQ(fs::file_size(dir_ / "f.bin.part"), 0u);
  // Data longer than the recorded length is not the server's file either.
  WriteAll(dir_ / "f.bin.part", std::string(11, 'x'));
  WriteAll(dir_ / "f.bin.part.meta", validator_.Serialize());
  {
    PartFile part;
    ASSERT_EQ(part.Open(dir_.string(), "f.bin"), 0);
    EXPECT_EQ(part.Offset(), 0);
    // Open fails its check because 11 exceeds the saved length 10, and Restart unlinks the meta
    // file along with the data.
    EXPECT_FALSE(fs::exists(dir_ / "f.bin.part.meta"));
  }
}

TEST_F(PartFileTest, CompletesOnlyWithTheRightLengthAndNeverReplacesAFile) {
  PartFile part;
  ASSERT_EQ(part.Open(dir_.string(), "f.bin"), 0);
  ASSERT_EQ(part.SaveValidator(validator_), 0);
  // KEEP_SIZE leaves the file length unchanged, so Complete still sees exactly the ten written
  // bytes.
  ASSERT_EQ(part.Reserve(10), 0);
  ASSERT_EQ(part.Write("0123456789", 10), 0);
  // The length check comes before any rename, so the part file stays in place and open for the
  // next call.
  EXPECT_EQ(part.Complete(11), kEngineFailFileCheck);
  EXPECT_EQ(ReadAll(dir_ / "f.bin.part"), "0123456789");

  WriteAll(dir_ / "f.bin", "user's own file");
  // The rename refuses to replace the existing file, whether through renameat2 or the linkat
  // fallback.
  EXPECT_EQ(part.Complete(10), kEngineFailRename);
  EXPECT_EQ(ReadAll(dir_ / "f.bin"), "user's own file");
  EXPECT_EQ(ReadAll(dir_ / "f.bin.part"), "0123456789");

  fs::remove(dir_ / "f.bin");
  // Success also unlinks the meta file and closes the PartFile.
  EXPECT_EQ(part.Complete(10), 0);
  EXPECT_EQ(ReadAll(dir_ / "f.bin"), "0123456789");
  EXPECT_FALSE(fs::exists(dir_ / "f.bin.part"));
  EXPECT_FALSE(fs::exists(dir_ / "f.bin.part.meta"));
}

TEST_F(PartFileTest, LargeWritesKeepTheirOrder) {
  std::string data;
  // i * 7 truncated to a char varies from byte to byte, so a piece written at the wrong offset
  // shows as a mismatch.
  for (int i = 0; i < 300000; ++i)
    data.push_back(static_cast<char>(i * 7));
  PartFile part;
  ASSERT_EQ(part.Open(dir_.string(), "big"), 0);
  // Pieces of 1000, 290000 and 9000 bytes at offsets 0, 1000 and 291000 cover all 300000.
  ASSERT_EQ(part.Write(data.data(), 1000), 0);
  ASSERT_EQ(part.Write(data.data() + 1000, 290000), 0);  // larger than the buffer
  ASSERT_EQ(part.Write(data.data() + 291000, 9000), 0);
  EXPECT_EQ(part.Offset(), 300000);
  // No validator was ever saved; Complete needs none.
  ASSERT_EQ(part.Complete(300000), 0);
  EXPECT_EQ(ReadAll(dir_ / "big"), data);
}

// Data handed to the disk while the download goes on (several write-behind
// windows, a step back into one already handed over) ends up whole and in order.
TEST_F(PartFileTest, WritesAcrossWriteBehindWindowsKeepEveryByte) {
  // Two and a half windows: 20 MiB, given the 8 MiB window.
  const size_t size = static_cast<size_t>(PartFile::kWriteBehindBytes) * 5 / 2;
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i)
    data[i] = static_cast<char>((i * 131) >> 3);
  PartFile part;
  ASSERT_EQ(part.Open(dir_.string(), "big"), 0);
  ASSERT_EQ(part.Reserve(static_cast<int64_t>(size)), 0);
  const size_t piece = 16 * 1024 + 5;  // not a divisor of the window
  // back is 12 MiB, so the first loop crosses one window boundary and starts one sync_file_range
  // near 8 MiB.
  const size_t back = static_cast<size_t>(PartFile::kWriteBehindBytes) * 3 / 2;
  // The last piece is cut to back - at, so the loop ends exactly at back.
  for (size_t at = 0; at < back; at += std::min(piece, back - at))
    ASSERT_EQ(part.Write(data.data() + at, std::min(piece, back - at)), 0);
  // Steps back to 4 MiB; writeBehind_ drops from just over 8 MiB to 4 MiB, so the next hand-over
  // starts with the rewritten bytes.
  part.SeekBack(static_cast<int64_t>(back / 3));
  for (size_t at = back / 3; at < size; at += std::min(piece, size - at))
    ASSERT_EQ(part.Write(data.data() + at, std::min(piece, size - at)), 0);
  EXPECT_EQ(part.Offset(), static_cast<int64_t>(size));
  ASSERT_EQ(part.Complete(static_cast<int64_t>(size)), 0);
  // EXPECT_TRUE keeps a failure from printing both 20 MiB strings.
  EXPECT_TRUE(ReadAll(dir_ / "big") == data);
}

TEST_F(PartFileTest, FolderThatCannotHoldFilesFailsWithCreateCode) {
  WriteAll(dir_ / "plain", "x");
  PartFile part;
  // "plain" is a regular file, so no folder can be made under it and opening the folder fails.
  EXPECT_EQ(part.Open((dir_ / "plain" / "sub").string(), "f.bin"), kEngineFailCreateFile);
  // A folder in place of the partial file is not written through either.
  fs::create_directories(dir_ / "d.bin.part");
  // Opening a directory for writing fails, so fd_ is negative. The same PartFile is reused, and
  // Open closes whatever it held first.
  EXPECT_EQ(part.Open(dir_.string(), "d.bin"), kEngineFailCreateFile);
}

// flock on a second open of the file fails while the first holds the lock, instead of blocking.
TEST_F(PartFileTest, SecondWriterOfTheSameFileIsRefused) {
  PartFile first;
  ASSERT_EQ(first.Open(dir_.string(), "f.bin"), 0);
  ASSERT_EQ(first.SaveValidator(validator_), 0);
  ASSERT_EQ(first.Write("abc", 3), 0);
  PartFile second;
  EXPECT_EQ(second.Open(dir_.string(), "f.bin"), kEngineFailCreateFile);
  // Closing the descriptor releases the lock.
  first.Close();
  EXPECT_EQ(ReadAll(dir_ / "f.bin.part"), "abc");
  EXPECT_EQ(second.Open(dir_.string(), "f.bin"), 0);
  // The retried open keeps the three bytes because the first writer saved a validator.
  EXPECT_EQ(second.Offset(), 3);
}

TEST_F(PartFileTest, RemoveTemporaryTakesDataAndValidator) {
  WriteAll(dir_ / "f.bin.part", "x");
  WriteAll(dir_ / "f.bin.part.meta", validator_.Serialize());
  WriteAll(dir_ / "f.bin", "finished file stays");
  EXPECT_TRUE(PartFile::RemoveTemporary(dir_.string(), "f.bin"));
  EXPECT_FALSE(fs::exists(dir_ / "f.bin.part"));
  EXPECT_FALSE(fs::exists(dir_ / "f.bin.part.meta"));
  EXPECT_TRUE(fs::exists(dir_ / "f.bin"));
  // A folder that does not exist counts as nothing left to remove.
  EXPECT_TRUE(PartFile::RemoveTemporary((dir_ / "missing").string(), "f.bin"));
}

}  // namespace
}  // namespace lanterna::xldl
