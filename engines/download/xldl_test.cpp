// The engine through its C interface, against the demo store's file host on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "engines/download/include/xldl_api.h"
#include "store/testing/demo_store.h"
#include "store/testing/file_content.h"

namespace lanterna {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The size unit for test files, and the chunk in which HoldsContent compares data.
constexpr long long kMiB = 1024 * 1024;

// Widens byte by byte, which is correct only for ASCII text such as these URLs, names and paths.
std::u16string Wide(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

void Copy(char16_t* dest, size_t capacity, const std::u16string& text) {
  // Leaves room for the terminator; on failure the ASSERT returns from Copy with the field
  // unwritten.
  ASSERT_LT(text.size(), capacity);
  std::copy(text.begin(), text.end(), dest);
  dest[text.size()] = 0;
}

// A fresh record as the client builds it.
std::unique_ptr<EngineTaskParam> MakeParam(const std::string& url, const std::string& name,
                                           const fs::path& folder, int retries = 5) {
  // Zeroes the whole packed record, reserved fields included, before the client's fields are set.
  auto param = std::make_unique<EngineTaskParam>();
  std::memset(param.get(), 0, sizeof(EngineTaskParam));
  param->retries = retries;
  param->reserved6 = 1;
  Copy(param->url, std::size(param->url), Wide(url));
  Copy(param->fileName, std::size(param->fileName), Wide(name));
  Copy(param->saveFolder, std::size(param->saveFolder), Wide(folder.string()));
  return param;
}

// The record's fields copied out: the packed record's 64-bit fields may be misaligned,
// so they are read by value rather than bound to references.
struct Seen {
  int32_t state = 0;
  int32_t failCode = 0;
  int64_t total = 0;
  int64_t downloaded = 0;
  int64_t resumedFrom = 0;
  float progress = 0;
  int32_t speed = 0;
  int32_t retryCount = 0;
  std::u16string fileName;
};

// Copies each field by value, so nothing binds to a possibly misaligned member of the packed
// record.
Seen ToSeen(const EngineTaskInfo& i) {
  return {i.state,    i.failCode, i.totalSize,  i.downloadedSize,          i.resumedFrom,
          i.progress, i.speed,    i.retryCount, std::u16string(i.fileName)};
}

// The handle must still be live; a failed query adds a test failure and yields a zeroed Seen.
Seen Query(EngineTaskHandle task) {
  EngineTaskInfo info{};
  EXPECT_TRUE(XL_QueryTaskInfoEx(task, &info));
  return ToSeen(info);
}

// Polls until the task ends (failed or completed) or until done(info) holds.
template <typename Pred>
Seen WaitUntil(EngineTaskHandle task, Pred done, std::chrono::seconds limit = 60s) {
  // The last snapshot is returned whether the loop ended by the task's end, by the predicate, by a
  // failed query or by the 60-second limit, so callers' state checks catch a hang.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  EngineTaskInfo info{};
  Seen seen;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!XL_QueryTaskInfoEx(task, &info))
      break;
    seen = ToSeen(info);
    if (seen.state == kEngineTaskFailed || seen.state == kEngineTaskCompleted || done(seen))
      break;
    std::this_thread::sleep_for(10ms);
  }
  return seen;
}

Seen WaitForEnd(EngineTaskHandle task) {
  // The predicate never holds, so only a failed or completed state, a dead handle or the deadline
  // ends the wait.
  return WaitUntil(task, [](const Seen&) { return false; });
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// True when the file holds exactly the first `size` bytes of the store's file `name`
// (in the given revision).
::testing::AssertionResult HoldsContent(const fs::path& p, const std::string& name, long long size,
                                        int revision = 0) {
  std::ifstream in(p, std::ios::binary);
  if (!in)
    return ::testing::AssertionFailure() << p << " missing";
  std::error_code ec;
  // On error, file_size with an error_code returns the all-ones value, which becomes -1 here and
  // never matches a real size.
  if (static_cast<long long>(fs::file_size(p, ec)) != size) {
    return ::testing::AssertionFailure()
           << p << " has " << fs::file_size(p, ec) << " bytes, not " << size;
  }
  std::string chunk(kMiB, '\0');
  // A 3 MiB + 7 file is compared in four chunks, the last one 7 bytes long, each against the
  // store's content for that offset and revision.
  for (long long offset = 0; offset < size; offset += kMiB) {
    const size_t n = static_cast<size_t>(std::min(kMiB, size - offset));
    in.read(chunk.data(), static_cast<std::streamsize>(n));
    if (chunk.compare(0, n, DemoFileContent(name, offset, n, revision)) != 0) {
      return ::testing::AssertionFailure() << p << " differs in the MiB at " << offset;
    }
  }
  return ::testing::AssertionSuccess();
}

class XldlTest : public ::testing::Test {
 protected:
  // The environment is set before XL_Init so that it is in place when XL_Init builds the engine
  // with its loaded config; the stall, retry and connect settings are short so failure cases
  // finish quickly.
  static void SetUpTestSuite() {
    store_ = DemoStore::Start().release();
    setenv("LANTERNA_CA_FILE", store_->CaFile().c_str(), 1);
    setenv("LANTERNA_FILELIST_HOST", store_->BaseUrl().c_str(), 1);
    setenv("LANTERNA_DL_STALL_SECONDS", "1", 1);
    setenv("LANTERNA_DL_RETRY_DELAY_MS", "100", 1);
    setenv("LANTERNA_DL_CONNECT_SECONDS", "5", 1);
    // A per-process state folder keeps concurrent test runs apart; the stall test later reads the
    // engine's log from it.
    stateHome_ =
        new fs::path(fs::temp_directory_path() / ("xldl_test_state_" + std::to_string(getpid())));
    setenv("XDG_STATE_HOME", stateHome_->c_str(), 1);
    ASSERT_TRUE(XL_Init());
  }
  static void TearDownTestSuite() {
    // The engine is shut down before the store, so no transfer is left talking to a server that is
    // going away.
    XL_UnInit();
    delete store_;
    store_ = nullptr;
    fs::remove_all(*stateHome_);
    delete stateHome_;
    stateHome_ = nullptr;
  }
  void SetUp() override {
    // The root is named by process and test, and cleared first, so leftovers from a crashed run
    // cannot change a result.
    root_ = fs::temp_directory_path() /
            ("xldl_test_" + std::to_string(getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    folder_ = root_ / "downloads";
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // A lazy unmount detaches the tmpfs even while something still holds it, so remove_all below
    // deletes the mount point rather than descending into the small file system.
    if (!mounted_.empty())
      umount2(mounted_.c_str(), MNT_DETACH);
    fs::remove_all(root_);
  }

  EngineTaskHandle StartTask(const EngineTaskParam& param) {
    // EXPECT rather than ASSERT, so a handle of 0 is still returned; queries on it then fail and
    // end the waits at once.
    const EngineTaskHandle task = XL_CreateTask(&param);
    EXPECT_NE(task, 0u);
    EXPECT_TRUE(XL_StartTask(task));
    return task;
  }

  static DemoStore* store_;
  static fs::path* stateHome_;  // the engine's log goes here
  fs::path root_;
  fs::path folder_;
  fs::path mounted_;
};

DemoStore* XldlTest::store_ = nullptr;
fs::path* XldlTest::stateHome_ = nullptr;

TEST_F(XldlTest, DownloadsWholeFilesOfAnySize) {
  // An empty file, a single byte, and several MiB with an odd tail.
  for (const long long size : {0LL, 1LL, 3 * kMiB + 7}) {
    const std::string name = "whole" + std::to_string(size) + ".bin";
    const auto param = MakeParam(store_->TestFileUrl(size, name), name, folder_);
    const EngineTaskHandle task = StartTask(*param);
    const Seen info = WaitForEnd(task);
    EXPECT_EQ(info.state, kEngineTaskCompleted) << size << " code " << info.failCode;
    EXPECT_EQ(info.total, size);
    EXPECT_FLOAT_EQ(info.progress, 1.0f);
    EXPECT_EQ(info.fileName, Wide(name));
    EXPECT_TRUE(HoldsContent(folder_ / name, name, size));
    // A completed download leaves neither the partial data nor its metadata file behind.
    EXPECT_FALSE(fs::exists(folder_ / (name + ".part")));
    EXPECT_FALSE(fs::exists(folder_ / (name + ".part.meta")));
    // A completed task cannot be started again; a deleted handle answers nothing.
    EXPECT_FALSE(XL_StartTask(task));
    EXPECT_TRUE(XL_DeleteTask(task));
    EngineTaskInfo stale{};
    EXPECT_FALSE(XL_QueryTaskInfoEx(task, &stale));
    EXPECT_FALSE(XL_StartTask(task));
  }
}

TEST_F(XldlTest, UnreachableOrMissingFilesFailWithTheirCodes) {
  // A port nobody listens on: bind one, then let it go.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  close(s);
  const std::string refused =
      "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/f.bin";

  const struct {
    std::string url;
    int retries;
    int32_t code;
  } cases[] = {
      {store_->BaseUrl() + "/files/no-such-order/f.bin", 5, kEngineFailInvalidAddress},
      {refused, 1, kEngineFailNoAddress},
      {"ftp://127.0.0.1/f.bin", 5, kEngineFailInvalidAddress},
  };
  for (const auto& c : cases) {
    const auto param = MakeParam(c.url, "f.bin", folder_, c.retries);
    const EngineTaskHandle task = StartTask(*param);
    const Seen info = WaitForEnd(task);
    EXPECT_EQ(info.state, kEngineTaskFailed) << c.url;
    EXPECT_EQ(info.failCode, c.code) << c.url;
    EXPECT_FALSE(fs::exists(folder_ / "f.bin")) << c.url;
    // Removing the leftovers of a failed task succeeds even though no partial file was written.
    EXPECT_TRUE(XL_DelTempFile(param.get()));
    EXPECT_TRUE(XL_DeleteTask(task));
  }
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(XldlTest, StalledTransferTimesOutOrResumesWithRetries) {
  const long long size = 2 * kMiB;
  const long long stallAfter = 512 * 1024;
  const struct {
    int retries;
    int stalls;  // each after stallAfter fresh bytes
  } cases[] = {{0, 1}, {2, 1}, {1, 2}};
  for (const auto& c : cases) {
    const std::string name =
        "stall" + std::to_string(c.retries) + "_" + std::to_string(c.stalls) + ".bin";
    const std::string path = DemoStore::TestFilePath(size, name);
    // The server pauses this file after stallAfter bytes, long enough for the 1-second stall
    // setting to end the transfer.
    store_->StallFile(path, stallAfter, 20);
    const auto param = MakeParam(store_->TestFileUrl(size, name), name, folder_, c.retries);
    const EngineTaskHandle task = StartTask(*param);
    for (int stall = 2; stall <= c.stalls; ++stall) {
      // The previous transfer has taken its stall once its bytes are here; the
      // next one (the retry) stalls again after bytes of its own.
      WaitUntil(task, [&](const Seen& i) { return i.downloaded >= (stall - 1) * stallAfter; });
      store_->StallFile(path, stallAfter, 20);
    }
    const Seen info = WaitForEnd(task);
    // With no retries the first stall ends the task as a timeout.
    if (c.retries == 0) {
      EXPECT_EQ(info.state, kEngineTaskFailed);
      EXPECT_EQ(info.failCode, kEngineFailTimeout);
      // What arrived before the stall is kept, byte for byte.
      EXPECT_TRUE(HoldsContent(folder_ / (name + ".part"), name, stallAfter));
    } else {
      // New data after a stall clears the count of failed attempts: one retry
      // allowed carries a file over two stalls.
      EXPECT_EQ(info.state, kEngineTaskCompleted) << name << " code " << info.failCode;
      // Each stall lets one more stallAfter block through before the retry resumes: two stalls
      // give 2 * 512 KiB = 1 MiB.
      EXPECT_EQ(info.resumedFrom, c.stalls * stallAfter) << name;
      EXPECT_GE(info.retryCount, c.stalls) << name;
      EXPECT_TRUE(HoldsContent(folder_ / name, name, size)) << name;
    }
    XL_DeleteTask(task);
  }
  // Each retry is written to the log for support.
  std::ifstream log(*stateHome_ / "Lanterna3" / "lanterna.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // The retries of the one-retry, two-stall case are numbered 1 and 2, which shows the count
  // restarted after new data.
  EXPECT_NE(text.find("download retry 1 of \"stall1_2.bin\""), std::string::npos) << text;
  EXPECT_NE(text.find("download retry 2 of \"stall1_2.bin\""), std::string::npos) << text;
}

TEST_F(XldlTest, ServerStoppedMidwayAndBackResumes) {
  const std::string name = "restart.bin";
  const long long size = 6 * kMiB;
  // The transfer halts at 2 MiB, so the server is stopped while the task has data on disk and a
  // retry still to make.
  store_->StallFile(DemoStore::TestFilePath(size, name), 2 * kMiB, 30);
  const auto param = MakeParam(store_->TestFileUrl(size, name), name, folder_, 8);
  const EngineTaskHandle task = StartTask(*param);
  WaitUntil(task, [](const Seen& i) { return i.downloaded >= 2 * kMiB; });
  store_->Stop();
  // The server stays down for 300 ms, across several 100 ms retry delays, before it comes back.
  std::this_thread::sleep_for(300ms);
  store_->Restart();
  const Seen info = WaitForEnd(task);
  EXPECT_EQ(info.state, kEngineTaskCompleted) << info.failCode;
  EXPECT_GT(info.resumedFrom, 0);
  EXPECT_TRUE(HoldsContent(folder_ / name, name, size));
  XL_DeleteTask(task);
}

TEST_F(XldlTest, PauseKeepsTheDataAndResumeContinues) {
  const std::string name = "pause.bin";
  const long long size = 4 * kMiB;
  // The stall holds the transfer at exactly 1 MiB, which makes the downloaded count checked after
  // the stop exact.
  store_->StallFile(DemoStore::TestFilePath(size, name), kMiB, 20);
  const auto param = MakeParam(store_->TestFileUrl(size, name), name, folder_);
  const EngineTaskHandle task = StartTask(*param);
  WaitUntil(task, [](const Seen& i) { return i.downloaded >= kMiB; });
  ASSERT_TRUE(XL_StopTask(task));
  const Seen paused = Query(task);
  EXPECT_EQ(paused.state, kEngineTaskPaused);
  EXPECT_EQ(paused.speed, 0);
  // The count matches the stall point exactly, so nothing past what the server sent was counted.
  EXPECT_EQ(paused.downloaded, kMiB);
  EXPECT_TRUE(HoldsContent(folder_ / (name + ".part"), name, kMiB));
  EXPECT_TRUE(fs::exists(folder_ / (name + ".part.meta")));

  ASSERT_TRUE(XL_StartTask(task));
  const Seen info = WaitForEnd(task);
  EXPECT_EQ(info.state, kEngineTaskCompleted) << info.failCode;
  // The resumed run starts at the byte where the paused one ended.
  EXPECT_EQ(info.resumedFrom, kMiB);
  EXPECT_TRUE(HoldsContent(folder_ / name, name, size));
  XL_DeleteTask(task);
}

TEST_F(XldlTest, PartialDataAsLongAsTheFileIsCheckedByItsLastByte) {
  const std::string name = "allhere.bin";
  const long long size = 2 * kMiB;
  store_->StallFile(DemoStore::TestFilePath(size, name), kMiB, 20);
  const auto param = MakeParam(store_->TestFileUrl(size, name), name, folder_);
  const EngineTaskHandle task = StartTask(*param);
  WaitUntil(task, [](const Seen& i) { return i.downloaded >= kMiB; });
  ASSERT_TRUE(XL_StopTask(task));
  // The rest of the file reaches the partial data while the task is paused:
  // it is now exactly as long as its validator says.
  std::ofstream(folder_ / (name + ".part"), std::ios::binary | std::ios::app)
      << DemoFileContent(name, kMiB, size - kMiB);

  ASSERT_TRUE(XL_StartTask(task));
  const Seen info = WaitForEnd(task);
  EXPECT_EQ(info.state, kEngineTaskCompleted) << info.failCode;
  // With all 2 MiB present, the engine asks from the last byte: 2097152 - 1 gives
  // "bytes=2097151-", and that one byte is what is checked against the server's copy.
  EXPECT_EQ(info.resumedFrom, size - 1);
  EXPECT_EQ(store_->LastRequestOf("files").Header("Range"),
            "bytes=" + std::to_string(size - 1) + "-");
  EXPECT_TRUE(HoldsContent(folder_ / name, name, size));
  XL_DeleteTask(task);
}

TEST_F(XldlTest, FileRevisedOnTheServerDuringAPauseIsFetchedAnew) {
  const std::string name = "revised.bin";
  const long long size = 4 * kMiB;
  const std::string path = DemoStore::TestFilePath(size, name);
  store_->StallFile(path, kMiB, 20);
  const auto param = MakeParam(store_->TestFileUrl(size, name), name, folder_);
  const EngineTaskHandle task = StartTask(*param);
  WaitUntil(task, [](const Seen& i) { return i.downloaded >= kMiB; });
  ASSERT_TRUE(XL_StopTask(task));
  // The revision number tells HoldsContent which content the finished file must hold.
  const int revision = store_->ReviseFile(path);
  ASSERT_TRUE(XL_StartTask(task));
  const Seen info = WaitForEnd(task);
  EXPECT_EQ(info.state, kEngineTaskCompleted) << info.failCode;
  // Resuming from 0 shows the paused data was dropped rather than joined with the revised file.
  EXPECT_EQ(info.resumedFrom, 0);
  EXPECT_TRUE(HoldsContent(folder_ / name, name, size, revision));
  XL_DeleteTask(task);
}

TEST_F(XldlTest, PartialDataOfAnotherCopyIsReplacedNotMixedIn) {
  const long long size = kMiB;
  const struct {
    std::string name;
    std::string validator;
  } cases[] = {
      // The server's copy changed since: If-Range gets the whole file.
      {"changed.bin", "etag=\"old\"\nlast-modified=\nlength=" + std::to_string(size) + "\n"},
      // The recorded length differs from the server's: the range answer is refused.
      {"length.bin", "etag=\nlast-modified=Thu, 01 Jan 2026 00:00:00 GMT\nlength=" +
                         std::to_string(2 * size) + "\n"},
  };
  for (const auto& c : cases) {
    std::ofstream(folder_ / (c.name + ".part"), std::ios::binary) << std::string(4096, 'x');
    std::ofstream(folder_ / (c.name + ".part.meta"), std::ios::binary) << c.validator;
    const auto param = MakeParam(store_->TestFileUrl(size, c.name), c.name, folder_);
    const EngineTaskHandle task = StartTask(*param);
    const Seen info = WaitForEnd(task);
    // A completed file with the right content shows the 4096 bytes of 'x' were not kept.
    EXPECT_EQ(info.state, kEngineTaskCompleted) << c.name << " " << info.failCode;
    EXPECT_TRUE(HoldsContent(folder_ / c.name, c.name, size)) << c.name;
    XL_DeleteTask(task);
  }
}

TEST_F(XldlTest, FolderThatCannotBeWrittenFailsWithCreateCode) {
  std::ofstream(root_ / "plain-file") << "x";
  // A folder under a regular file can never be created.
  const fs::path folder = root_ / "plain-file" / "downloads";
  const auto param = MakeParam(store_->TestFileUrl(1024, "f.bin"), "f.bin", folder);
  const EngineTaskHandle task = StartTask(*param);
  const Seen info = WaitForEnd(task);
  EXPECT_EQ(info.state, kEngineTaskFailed);
  EXPECT_EQ(info.failCode, kEngineFailCreateFile);
  // The regular file in the way keeps its content.
  EXPECT_EQ(ReadFile(root_ / "plain-file"), "x");
  XL_DeleteTask(task);
}

TEST_F(XldlTest, FullDiskFailsWithWriteCodeAndKeepsThePartialData) {
  if (geteuid() != 0)
    GTEST_SKIP() << "mounting a small file system needs root";
  const fs::path disk = root_ / "disk";
  fs::create_directories(disk);
  // A 4 MiB tmpfs leaves room for the first MiB but is filled completely before the resume.
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0) {
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  }
  mounted_ = disk;
  const std::string name = "full.bin";
  const long long size = 3 * kMiB;
  store_->StallFile(DemoStore::TestFilePath(size, name), kMiB, 20);
  const auto param = MakeParam(store_->TestFileUrl(size, name), name, disk);
  const EngineTaskHandle task = StartTask(*param);
  WaitUntil(task, [](const Seen& i) { return i.downloaded >= kMiB; });
  ASSERT_TRUE(XL_StopTask(task));
  // Something else fills the disk while the download is paused.
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(64 * 1024, 'f');
    // Flushing after each block makes the write error show up, so the loop stops only when the
    // disk is full.
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
           filler.flush()) {
    }
  }
  ASSERT_TRUE(XL_StartTask(task));
  const Seen info = WaitForEnd(task);
  EXPECT_EQ(info.state, kEngineTaskFailed);
  EXPECT_EQ(info.failCode, kEngineFailWriteFile);
  // The failed write leaves the MiB from before the pause intact, together with its metadata.
  EXPECT_TRUE(HoldsContent(disk / (name + ".part"), name, kMiB));
  EXPECT_TRUE(fs::exists(disk / (name + ".part.meta")));
  XL_DeleteTask(task);
}

TEST_F(XldlTest, KilledProcessLeavesDataANewTaskResumes) {
  const std::string name = "killed.bin";
  const long long size = 4 * kMiB;
  // The file halts at 2 MiB, so the child sits there after reporting and is killed mid-transfer.
  store_->StallFile(DemoStore::TestFilePath(size, name), 2 * kMiB, 30);
  const std::string url = store_->TestFileUrl(size, name);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's stdout goes into the pipe; if exec fails, _exit(127) ends the child without
    // output.
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    execl(XLDL_CHILD_PATH, XLDL_CHILD_PATH, url.c_str(), folder_.c_str(), name.c_str(),
          std::to_string(2 * kMiB).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The parent closes its write end, so fgets sees end-of-file if the child dies without printing.
  close(out[1]);
  char line[128] = {};
  FILE* in = fdopen(out[0], "r");
  const bool reported = std::fgets(line, sizeof(line), in) != nullptr;
  // The child is killed before any assertion can return, so it never outlives the test.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  std::fclose(in);
  ASSERT_TRUE(reported);
  ASSERT_EQ(std::string(line).rfind("progress", 0), 0u) << line;
  // The size on disk after a SIGKILL is whatever reached the file; the new task must resume from
  // exactly there.
  const long long onDisk = static_cast<long long>(fs::file_size(folder_ / (name + ".part")));
  EXPECT_GT(onDisk, 0);
  EXPECT_TRUE(HoldsContent(folder_ / (name + ".part"), name, onDisk));

  const auto param = MakeParam(url, name, folder_);
  const EngineTaskHandle task = StartTask(*param);
  const Seen info = WaitForEnd(task);
  EXPECT_EQ(info.state, kEngineTaskCompleted) << info.failCode;
  EXPECT_EQ(info.resumedFrom, onDisk);
  EXPECT_TRUE(HoldsContent(folder_ / name, name, size));
  XL_DeleteTask(task);
}

TEST_F(XldlTest, BadFileNamesFailAndTouchNothing) {
  // Files outside the save folder that a bad name would reach.
  std::ofstream(root_ / "outside.bin.part") << "keep";
  std::ofstream(root_ / "outside.bin") << "keep";
  const std::string absolute = (root_ / "outside.bin").string();
  // Parent references, subfolders, an absolute path, a bare "..", a backslash path and the empty
  // name.
  const std::string names[] = {
      "../outside.bin", "sub/outside.bin", absolute, "..", "..\\outside.bin", ""};
  for (const std::string& name : names) {
    const auto param = MakeParam(store_->TestFileUrl(1024, "outside.bin"), name, folder_);
    const EngineTaskHandle task = StartTask(*param);
    const Seen info = WaitForEnd(task);
    EXPECT_EQ(info.state, kEngineTaskFailed) << name;
    EXPECT_EQ(info.failCode, kEngineFailCreateFile) << name;
    // XL_DelTempFile rejects these names before touching the disk.
    EXPECT_FALSE(XL_DelTempFile(param.get())) << name;
    XL_DeleteTask(task);
  }
  EXPECT_EQ(ReadFile(root_ / "outside.bin.part"), "keep");
  EXPECT_EQ(ReadFile(root_ / "outside.bin"), "keep");
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(XldlTest, AnnouncedSizeMustMatchAndHeadersStayOneLine) {
  const std::string name = "sized.bin";
  const auto param = MakeParam(store_->TestFileUrl(4096, name), name, folder_);
  const EngineTaskHandle task = XL_CreateTask(param.get());
  ASSERT_NE(task, 0u);
  // A line break would add a second header, so this is refused.
  EXPECT_FALSE(XL_SetAdditionInfo(task, u"X-One: 1\r\nX-Two: 2"));
  // Text without a colon is not a header line and is refused.
  EXPECT_FALSE(XL_SetAdditionInfo(task, u"no colon"));
  EXPECT_TRUE(XL_SetAdditionInfo(task, u"X-Order: 42"));
  // One byte more than the server's 4096 makes the size check fail after the transfer.
  EXPECT_TRUE(XL_SetFileIdAndSize(task, u"", 4097));
  ASSERT_TRUE(XL_StartTask(task));
  const Seen info = WaitForEnd(task);
  EXPECT_EQ(info.state, kEngineTaskFailed);
  EXPECT_EQ(info.failCode, kEngineFailFileCheck);
  EXPECT_FALSE(fs::exists(folder_ / name));
  // The accepted header reached the server.
  EXPECT_EQ(store_->LastRequestOf("files").Header("X-Order"), "42");
  XL_DeleteTask(task);
}

TEST_F(XldlTest, DelTempFileStopsTheWriterAndRemovesItsData) {
  const std::string name = "temp.bin";
  const long long size = 4 * kMiB;
  store_->StallFile(DemoStore::TestFilePath(size, name), kMiB, 20);
  const auto param = MakeParam(store_->TestFileUrl(size, name), name, folder_);
  const EngineTaskHandle task = StartTask(*param);
  WaitUntil(task, [](const Seen& i) { return i.downloaded >= kMiB; });
  EXPECT_TRUE(XL_DelTempFile(param.get()));
  // Deleting the partial data stops the running transfer, which leaves the task paused.
  EXPECT_EQ(Query(task).state, kEngineTaskPaused);
  EXPECT_TRUE(XL_DeleteTask(task));
  // The wait gives the engine time to finish its removal before the folder is checked.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(fs::is_empty(folder_));
}

// A plain-HTTP server on loopback that answers every request with a redirect to
// `location`, until it is destroyed.
class Redirector {
 public:
  explicit Redirector(std::string location) : location_(std::move(location)) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    // A constructor cannot ASSERT, so a setup failure is recorded and the test carries on.
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "redirector cannot listen";
    }
    port_ = ntohs(addr.sin_port);
    // Serve runs until the destructor sets stop_.
    thread_ = std::thread([this] { Serve(); });
  }
  ~Redirector() {
    // Serve polls with a 50 ms timeout, so it sees stop_ within about 50 ms and the join returns.
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0)
        continue;
      const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0)
        continue;
      const timeval limit{2, 0};  // a peer that never sends is dropped
      setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
      std::string request;
      char buffer[1024];
      ssize_t n = 0;
      // Reads until the blank line that ends the headers, or until the peer closes or the 2-second
      // receive limit passes.
      while (request.find("\r\n\r\n") == std::string::npos &&
             (n = recv(client, buffer, sizeof(buffer), 0)) > 0) {
        request.append(buffer, static_cast<size_t>(n));
      }
      // Every request gets the same redirect, whatever its path or method.
      const std::string answer = "HTTP/1.1 302 Found\r\nLocation: " + location_ +
                                 "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      // MSG_NOSIGNAL makes a send to a peer that has already gone return an error instead of
      // raising SIGPIPE.
      send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      close(client);
    }
  }

  std::string location_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The private CA vouches only for the configured hosts: the same server under a
// name that is not a setting (its certificate names localhost too) is not trusted,
// and no data is written. Each connection is judged by its own address, so a
// redirect can neither carry the trust to another host nor lose it.
TEST_F(XldlTest, PrivateCaIsTrustedOnlyForTheConfiguredHosts) {
  const std::string name = "other-host.bin";
  const std::string path = DemoStore::TestFilePath(1000, name);
  // The same server and port, reached by a host name that is not configured.
  const std::string otherName = "https://localhost:" + std::to_string(store_->Port()) + path;
  const Redirector toConfigured(store_->BaseUrl() + path);
  const Redirector toOther(otherName);
  const struct {
    std::string url;
    int32_t code;
  } cases[] = {
      {store_->BaseUrl() + path, kEngineFailNone},
      {otherName, kEngineFailInvalidAddress},
      {toConfigured.Url("/f"), kEngineFailNone},
      {toOther.Url("/f"), kEngineFailInvalidAddress},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // The folder is recreated for each case, so the existence check below is about this case
    // alone.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const auto param = MakeParam(c.url, name, folder_);
    const EngineTaskHandle task = StartTask(*param);
    const Seen info = WaitForEnd(task);
    EXPECT_EQ(info.failCode, c.code);
    EXPECT_EQ(info.state, c.code == kEngineFailNone ? kEngineTaskCompleted : kEngineTaskFailed);
    // The file exists only in the successful cases; a refused host leaves nothing on disk.
    EXPECT_EQ(fs::exists(folder_ / name), c.code == kEngineFailNone);
    XL_DeleteTask(task);
  }
}

}  // namespace
}  // namespace lanterna
