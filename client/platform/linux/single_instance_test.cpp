#include "client/platform/single_instance.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/platform/testing/scoped_env.h"

namespace lanterna {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The user the tests act as when they play another local user (nobody).
constexpr uid_t kOtherUid = 65534;

bool CanPlayAnotherUser() {
  return geteuid() == 0;
}

// A second copy in its own process: claims the name and reports the outcome
// through its exit status (0 = it found a running copy). This process's main
// loop runs meanwhile, as the running copy's would.
int RunSecondCopy(const std::string& name) {
  const char* argv[] = {LANTERNA_SINGLE_INSTANCE_PROBE, name.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    return -1;
  }
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the main loop until `done` or the limit has passed.
template <typename F>
void PumpUntil(F done, milliseconds limit = milliseconds(2000)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

int OpenDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.')
        ++count;
    }
    closedir(dir);
  }
  return count;
}

sockaddr_un PathAddress(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.data(), std::min(path.size(), sizeof(addr.sun_path) - 1));
  return addr;
}

// A child process that runs `body` (async-signal-safe calls only), optionally
// as another user, and reports on `report` (the write end of a pipe). It ends
// with the test: Stop() kills it.
class Child {
 public:
  template <typename F>
  Child(bool otherUser, F body) {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      if (otherUser && (setgid(kOtherUid) != 0 || setuid(kOtherUid) != 0))
        _exit(3);
      body(fds[1]);
      for (;;)
        pause();
    }
    close(fds[1]);
    report_ = fds[0];
  }
  ~Child() { Stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The child's report: one int, read while the main loop runs (the child
  // may need this process to accept its connections). Nothing after 20 s.
  std::optional<int> WaitReport() {
    std::optional<int> value;
    PumpUntil(
        [&] {
          pollfd p{report_, POLLIN, 0};
          int v = 0;
          if (poll(&p, 1, 0) == 1 && read(report_, &v, sizeof(v)) == sizeof(v))
            value = v;
          return value.has_value() || (p.revents & POLLHUP) != 0;
        },
        milliseconds(20000));
    return value;
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (report_ >= 0) {
      close(report_);
      report_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int report_ = -1;
};

void Report(int fd, int value) {
  ssize_t n = write(fd, &value, sizeof(value));
  (void)n;
}

// Opens up to `count` connections to `addr` and keeps them, silent; reports
// how many were made. Gives up on the rest after 10 s.
void OpenSilentConnections(int report, const sockaddr_un& addr, int count) {
  int made = 0;
  for (int tries = 0; made < count && tries < 10000; ++tries) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0)
      break;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0) {
      ++made;
      continue;
    }
    close(fd);
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  Report(report, made);
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In /tmp itself rather than $TMPDIR, which may be closed to the other
    // user some tests play; removed after each test.
    char pattern[] = "/tmp/lanterna-single-instance-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    chmod(root_.c_str(), 0755);  // another user may reach the folders below
    runtime_ = root_ / "runtime";
    fs::create_directory(runtime_);
    chmod(runtime_.c_str(), 0700);
    env_.emplace();
    env_->Set("XDG_RUNTIME_DIR", runtime_.string());
    env_->Set("XDG_CACHE_HOME", (root_ / "cache").string());
    env_->Set("LANTERNA_INSTANCE_TAG", "test." + std::to_string(getpid()));
  }
  void TearDown() override {
    SingleInstance::SetWakeHandler(nullptr);
    SingleInstance::Release();
    env_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string SocketPath(const std::string& name) const {
    return (SingleInstance::Folder() / name).string();
  }

  fs::path root_;
  fs::path runtime_;
  std::optional<testing::ScopedEnv> env_;
};

TEST_F(SingleInstanceTest, SecondCopyWakesTheFirstOnceAndEnds) {
  const std::string name = SingleInstance::DefaultName();
  ASSERT_EQ(SingleInstance::Claim(name), SingleInstance::Outcome::kFirst);
  EXPECT_TRUE(SingleInstance::IsClaimed());
  int wakes = 0;
  SingleInstance::SetWakeHandler([&] { ++wakes; });

  EXPECT_EQ(RunSecondCopy(name), 0);
  PumpUntil([&] { return wakes > 0; });
  PumpUntil([] { return false; }, milliseconds(100));
  EXPECT_EQ(wakes, 1);
}

// A folder whose path is too long for a socket address still holds the name.
TEST_F(SingleInstanceTest, ALongFolderPathWorksToo) {
  const fs::path deep = runtime_ / std::string(60, 'd') / std::string(60, 'e');
  fs::create_directories(deep);
  chmod(deep.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  const std::string name = SingleInstance::DefaultName();
  ASSERT_GT(SocketPath(name).size(), sizeof(sockaddr_un::sun_path));
  ASSERT_EQ(SingleInstance::Claim(name), SingleInstance::Outcome::kFirst);
  EXPECT_TRUE(fs::exists(SocketPath(name)));
  int wakes = 0;
  SingleInstance::SetWakeHandler([&] { ++wakes; });
  EXPECT_EQ(RunSecondCopy(name), 0);
  PumpUntil([&] { return wakes > 0; });
  EXPECT_EQ(wakes, 1);
}

TEST_F(SingleInstanceTest, WakeBeforeTheWindowExistsIsDropped) {
  const std::string name = SingleInstance::DefaultName();
  ASSERT_EQ(SingleInstance::Claim(name), SingleInstance::Outcome::kFirst);
  EXPECT_EQ(RunSecondCopy(name), 0);
  PumpUntil([] { return false; }, milliseconds(200));

  int wakes = 0;
  SingleInstance::SetWakeHandler([&] { ++wakes; });
  PumpUntil([] { return false; }, milliseconds(200));
  EXPECT_EQ(wakes, 0) << "a wake that came before the window must not be replayed";

  EXPECT_EQ(RunSecondCopy(name), 0);
  PumpUntil([&] { return wakes > 0; });
  EXPECT_EQ(wakes, 1);
}

TEST_F(SingleInstanceTest, ReleaseLetsTheNextCopyRun) {
  const std::string name = SingleInstance::DefaultName();
  ASSERT_EQ(SingleInstance::Claim(name), SingleInstance::Outcome::kFirst);
  EXPECT_TRUE(fs::exists(SocketPath(name)));
  SingleInstance::Release();
  SingleInstance::Release();
  EXPECT_FALSE(SingleInstance::IsClaimed());
  EXPECT_FALSE(fs::exists(SocketPath(name))) << "the socket file goes with the name";
  EXPECT_EQ(RunSecondCopy(name), 1) << "after Release the next copy becomes the running one";
}

TEST_F(SingleInstanceTest, ACopyThatEndedWithoutReleaseLeavesNoBlock) {
  const std::string name = SingleInstance::DefaultName();
  // A copy killed while it ran leaves its socket file and lock file behind.
  const sockaddr_un addr = PathAddress(SocketPath(name));
  Child dead(false, [&](int report) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    listen(fd, 1);
    Report(report, 1);
  });
  ASSERT_EQ(dead.WaitReport(), std::optional<int>(1));
  dead.Stop();
  ASSERT_TRUE(fs::exists(SocketPath(name)));
  EXPECT_EQ(SingleInstance::Claim(name), SingleInstance::Outcome::kFirst);
  EXPECT_EQ(RunSecondCopy(name), 0) << "the new copy listens in its place";
}

TEST_F(SingleInstanceTest, NameIsTheGuidInAFolderOnlyTheUserCanEnter) {
  EXPECT_EQ(SingleInstance::DefaultName(),
            std::string(kInstanceGuid) + ".test." + std::to_string(getpid()));
  ASSERT_EQ(SingleInstance::Claim(), SingleInstance::Outcome::kFirst);
  struct stat st {};
  ASSERT_EQ(lstat(SocketPath(SingleInstance::DefaultName()).c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(SingleInstance::Folder(), runtime_);
}

// Which folder holds the name: the runtime folder only when it is the user's
// own and closed to others; otherwise a folder of the user's own kept at 0700.
TEST_F(SingleInstanceTest, TheFolderIsTheUsersOwn) {
  const fs::path fallback = root_ / "cache" / "Lanterna3";
  const fs::path linked = root_ / "linked";
  fs::create_directory_symlink(runtime_, linked);
  struct Case {
    const char* what;
    std::optional<std::string> runtime;  // XDG_RUNTIME_DIR; none: unset
    mode_t runtimeMode;
    bool runtimeOfAnotherUser;
    mode_t fallbackMode;  // 0: the fallback does not exist yet
    bool fallbackOfAnotherUser;
    std::optional<fs::path> expected;  // none: no folder
  } cases[] = {
      {"private runtime folder", runtime_.string(), 0700, false, 0, false, runtime_},
      {"unset", std::nullopt, 0700, false, 0, false, fallback},
      {"relative", std::string("runtime"), 0700, false, 0, false, fallback},
      {"open to others", runtime_.string(), 0777, false, 0, false, fallback},
      {"open to the group", runtime_.string(), 0770, false, 0, false, fallback},
      {"a link", linked.string(), 0700, false, 0, false, fallback},
      {"fallback made private", std::nullopt, 0700, false, 0755, false, fallback},
      {"runtime of another user", runtime_.string(), 0700, true, 0, false, fallback},
      {"fallback of another user", std::nullopt, 0700, false, 0700, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if ((c.runtimeOfAnotherUser || c.fallbackOfAnotherUser) && !CanPlayAnotherUser())
      continue;
    if (c.runtime)
      setenv("XDG_RUNTIME_DIR", c.runtime->c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    chmod(runtime_.c_str(), c.runtimeMode);
    ASSERT_EQ(chown(runtime_.c_str(), c.runtimeOfAnotherUser ? kOtherUid : geteuid(), -1), 0);
    std::error_code ec;
    fs::remove_all(fallback, ec);
    if (c.fallbackMode != 0) {
      fs::create_directories(fallback);
      chmod(fallback.c_str(), c.fallbackMode);
      ASSERT_EQ(chown(fallback.c_str(), c.fallbackOfAnotherUser ? kOtherUid : geteuid(), -1), 0);
    }

    EXPECT_EQ(SingleInstance::Folder(), c.expected.value_or(fs::path()));
    if (c.expected == fallback) {
      struct stat st {};
      ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    if (!c.expected) {
      EXPECT_EQ(SingleInstance::Claim(), SingleInstance::Outcome::kFirst)
          << "runs rather than refuse";
      SingleInstance::Release();
    }
  }
  chmod(runtime_.c_str(), 0700);
  ASSERT_EQ(chown(runtime_.c_str(), geteuid(), -1), 0);
}

// Another local user cannot take the name first: neither the abstract socket
// name earlier versions used, nor the lock and socket in a runtime folder that
// is open to everyone, stop the client.
TEST_F(SingleInstanceTest, AnotherUsersListenerDoesNotStopTheClient) {
  if (!CanPlayAnotherUser())
    GTEST_SKIP() << "needs root to act as another user";
  const std::string name = SingleInstance::DefaultName();
  // The earlier name: abstract, the GUID, the user id and the tag.
  const std::string oldName = std::string(kInstanceGuid) + "." + std::to_string(getuid()) +
                              ".test." + std::to_string(getpid());
  sockaddr_un oldAddr{};
  oldAddr.sun_family = AF_UNIX;
  std::memcpy(oldAddr.sun_path + 1, oldName.data(), oldName.size());
  const socklen_t oldLen =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + oldName.size());

  const fs::path shared = root_ / "shared";  // like /tmp: everyone may write
  fs::create_directory(shared);
  chmod(shared.c_str(), 01777);
  const std::string sharedSocket = (shared / name).string();
  const std::string sharedLock = sharedSocket + ".lock";

  Child squatter(true, [&](int report) {
    int abstractFd = socket(AF_UNIX, SOCK_STREAM, 0);
    int ok = bind(abstractFd, reinterpret_cast<const sockaddr*>(&oldAddr), oldLen) == 0 &&
             listen(abstractFd, 8) == 0;
    const sockaddr_un addr = PathAddress(sharedSocket);
    int pathFd = socket(AF_UNIX, SOCK_STREAM, 0);
    ok = ok && bind(pathFd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0 &&
         listen(pathFd, 8) == 0;
    int lockFd = open(sharedLock.c_str(), O_RDWR | O_CREAT, 0644);
    ok = ok && lockFd >= 0 && flock(lockFd, LOCK_EX | LOCK_NB) == 0;
    Report(report, ok);
  });
  ASSERT_EQ(squatter.WaitReport(), std::optional<int>(1));

  for (const std::optional<std::string>& runtime : {std::optional<std::string>(runtime_.string()),
                                                    std::optional<std::string>(shared.string())}) {
    SCOPED_TRACE(*runtime);
    setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
    EXPECT_EQ(SingleInstance::Claim(), SingleInstance::Outcome::kFirst);
    EXPECT_TRUE(SingleInstance::IsClaimed());
    EXPECT_EQ(RunSecondCopy(name), 0) << "a second copy of the user finds this one";
    SingleInstance::Release();
  }
}

// Even where another user can reach the socket (its folder's protection
// lost), a wake from another user is refused, and a flood of connections
// from another user or from this one leaves the running copy responsive with
// its descriptors bounded.
TEST_F(SingleInstanceTest, OtherUsersAndFloodsCannotStarveTheRunningCopy) {
  const std::string name = SingleInstance::DefaultName();
  ASSERT_EQ(SingleInstance::Claim(name), SingleInstance::Outcome::kFirst);
  int wakes = 0;
  SingleInstance::SetWakeHandler([&] { ++wakes; });
  // The socket reached from outside its folder: a link to it in a folder
  // everyone may enter, and the socket open to everyone.
  const fs::path open = root_ / "open";
  fs::create_directory(open);
  chmod(open.c_str(), 0755);
  const std::string path = (open / "socket").string();
  ASSERT_EQ(link(SocketPath(name).c_str(), path.c_str()), 0);
  chmod(path.c_str(), 0777);
  const sockaddr_un addr = PathAddress(path);
  const int baseline = OpenDescriptors();

  if (CanPlayAnotherUser()) {
    Child stranger(true, [&](int report) {
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      uint32_t message = kWakeMessage;
      Report(report, connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0 &&
                         send(fd, &message, sizeof(message), MSG_NOSIGNAL) == sizeof(message));
    });
    EXPECT_EQ(stranger.WaitReport(), std::optional<int>(1)) << "the stranger reached the socket";
    PumpUntil([] { return false; }, milliseconds(300));
    EXPECT_EQ(wakes, 0) << "a wake from another user is refused";
  }

  for (bool otherUser : {true, false}) {
    if (otherUser && !CanPlayAnotherUser())
      continue;
    SCOPED_TRACE(otherUser ? "another user" : "the same user");
    Child flood(otherUser, [&](int report) { OpenSilentConnections(report, addr, 400); });
    const std::optional<int> made = flood.WaitReport();
    EXPECT_EQ(made, std::optional<int>(400));
    // The flood's report pipe is one of them.
    EXPECT_LE(OpenDescriptors(), baseline + 1 + SingleInstance::kMaxConnections);

    wakes = 0;
    EXPECT_EQ(RunSecondCopy(name), 0);
    PumpUntil([&] { return wakes > 0; }, milliseconds(3000));
    EXPECT_EQ(wakes, 1) << "a wake of the user still arrives";
    flood.Stop();
  }
  PumpUntil([&] { return OpenDescriptors() <= baseline; });
  EXPECT_EQ(OpenDescriptors(), baseline) << "silent connections are closed";
}

// Out of descriptors, the running copy waits a little before it accepts
// again instead of being woken for the waiting connection at once, over and
// over.
TEST_F(SingleInstanceTest, OutOfDescriptorsTheListenerBacksOff) {
  const std::string name = SingleInstance::DefaultName();
  ASSERT_EQ(SingleInstance::Claim(name), SingleInstance::Outcome::kFirst);
  const sockaddr_un addr = PathAddress(SocketPath(name));

  Child flood(false, [&](int report) { OpenSilentConnections(report, addr, 4); });
  // No descriptor left: the holes below the highest one are filled and the
  // limit is set right above it.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  int highest = 0;
  for (int fd = 0; fd < 4096; ++fd) {
    if (fcntl(fd, F_GETFD) != -1)
      highest = fd;
  }
  std::vector<int> fillers;
  for (int fd = 0; fd < highest; ++fd) {
    if (fcntl(fd, F_GETFD) == -1)
      fillers.push_back(open("/dev/null", O_RDONLY | O_CLOEXEC));
  }
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(highest + 1);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);

  const guint tick = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  int turns = 0;
  const auto end = std::chrono::steady_clock::now() + milliseconds(800);
  while (std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, TRUE);
    ++turns;
  }
  g_source_remove(tick);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  for (int fd : fillers)
    close(fd);
  EXPECT_LT(turns, 200) << "the main loop spun on a connection it could not accept";
  EXPECT_EQ(flood.WaitReport(), std::optional<int>(4));
  int wakes = 0;
  SingleInstance::SetWakeHandler([&] { ++wakes; });
  EXPECT_EQ(RunSecondCopy(name), 0);
  PumpUntil([&] { return wakes > 0; }, milliseconds(3000));
  EXPECT_EQ(wakes, 1) << "accepting goes on once descriptors are free again";
}

}  // namespace
}  // namespace lanterna
