/*
 * Tests ReplacementFile in temporary folders. A commit swaps both content and mode, and a dropped
 * or failing replacement keeps the old content. RemoveLeftovers deletes only the temporaries that
 * forked children left when they exited without running destructors. Create fails for a missing
 * folder. Counting the folder's entries after each case shows that no stray temporary remains.
 */
#include "client/install/replacement_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "client/install/install_test_support.h"

namespace lanterna {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

size_t EntriesIn(const std::filesystem::path& dir) {
  // Counts every entry, hidden names included, so a leftover temporary changes the count.
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(ReplacementFile, CommitReplacesWithModeAndLeavesNothingBehind) {
  TempDir dir;
  const auto target = dir.path() / "Lanterna3";
  WriteBytes(target, "old");
  auto file = ReplacementFile::Create(target, 0755);
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->Write("new ", 4));
  ASSERT_TRUE(file->Write("content", 7));
  EXPECT_EQ(ReadBytes(target), "old") << "the target changes only at the commit";
  ASSERT_TRUE(file->Commit());
  EXPECT_EQ(ReadBytes(target), "new content");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(ReplacementFile, AbandonedOrFailedWriteKeepsTheOldFile) {
  TempDir dir;
  const auto target = dir.path() / "Resource.dat";
  WriteBytes(target, "intact");
  {
    auto file = ReplacementFile::Create(target, 0644);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("half", 4));
  }  // dropped without a commit, as when extraction fails part-way
  EXPECT_EQ(ReadBytes(target), "intact");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);

  // A full disk: writes beyond the file size limit fail (EFBIG) like ENOSPC would.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, a write past the 1000-byte limit returns an error instead of killing the
  // test. Of the 5000 bytes, the first write stops at the limit and the next write fails.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool wrote = false, committed = false;
  {
    auto file = ReplacementFile::Create(target, 0644);
    ASSERT_TRUE(file);
    const std::string big(5000, 'b');
    wrote = file->Write(big.data(), big.size());
    // Commit refuses because failed_ is latched. Leaving the scope then unlinks the temporary, so
    // only the target remains.
    committed = file->Commit();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(committed);
  EXPECT_EQ(ReadBytes(target), "intact");
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

// A process that ends while it writes a replacement leaves its hidden temporary.
void CrashWhileReplacing(const std::filesystem::path& target) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto file = ReplacementFile::Create(target, 0644);
    ::_exit(file && file->Write("half", 4) ? 0 : 1);  // no destructor runs, as in a crash
  }
  // Exit status 0 confirms that the child created and wrote its temporary before it exited.
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ReplacementFile, LeftoversOfAnInterruptedWriteAreRemovedAndNothingElse) {
  TempDir dir;
  const auto folder = dir.path();
  WriteBytes(folder / "Resource.dat", "intact");
  CrashWhileReplacing(folder / "Resource.dat");
  CrashWhileReplacing(folder / "Webkit.so");
  // That is the target plus one temporary per crash; Webkit.so itself was never created.
  ASSERT_EQ(EntriesIn(folder), 3u);

  const char* kept[] = {
      ".other.abc123",         // not a listed name
      ".Resource.dat.abc",     // too short a suffix
      ".Resource.dat.ab-d_f",  // not what mkostemp fills in
      "Resource.dat.abcdef",   // not hidden
      ".Resource.dat",         // no suffix
  };
  for (const char* name : kept)
    WriteBytes(folder / name, "user data");
  std::filesystem::create_directory(folder / ".Resource.dat.FOLDER");
  std::filesystem::create_symlink(folder / "Resource.dat", folder / ".Resource.dat.LINKED");

  // Only the two crash temporaries match. Each kept name fails one name check, and the folder and
  // the link fail the regular-file check.
  EXPECT_EQ(ReplacementFile::RemoveLeftovers(folder, {"Resource.dat", "Webkit.so"}), 2u);
  EXPECT_EQ(ReadBytes(folder / "Resource.dat"), "intact");
  for (const char* name : kept)
    EXPECT_EQ(ReadBytes(folder / name), "user data") << name;
  EXPECT_TRUE(std::filesystem::is_directory(folder / ".Resource.dat.FOLDER"));
  EXPECT_TRUE(std::filesystem::is_symlink(folder / ".Resource.dat.LINKED"));
  // The target, the five kept files, the folder and the link.
  EXPECT_EQ(EntriesIn(folder), 1u + std::size(kept) + 2u);
}

TEST(ReplacementFile, MissingFolderFailsCleanly) {
  TempDir dir;
  EXPECT_FALSE(ReplacementFile::Create(dir.path() / "no" / "file", 0644));
}

}  // namespace
}  // namespace lanterna
