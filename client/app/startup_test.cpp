#include "client/app/startup.h"

#include <gtk/gtk.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/loading_test_support.h"
#include "client/kit/clock.h"
#include "client/kit/window.h"
#include "client/platform/single_instance.h"
#include "client/platform/testing/scoped_env.h"
#include "client/service/testing/quiet_servers.h"

namespace lanterna {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Whether a window titled "loading" is on screen.
bool LoadingWindowShown() {
  bool shown = false;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    GtkWindow* window = GTK_WINDOW(w->data);
    const char* title = gtk_window_get_title(window);
    if (title && std::string(title) == "loading" && gtk_widget_get_visible(GTK_WIDGET(window))) {
      shown = true;
    }
  }
  g_list_free(windows);
  return shown;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { SharedStore().Reset(); }
  void TearDown() override { SharedStore().Reset(); }
  MessageAnswerer answers_;
};

TEST_F(StartupTest, StallingInitEndsStartUpWith2OnTheFirstTickAfter30Seconds) {
  const std::string hwid = "stalled0000000000000000000000000";
  auto app = MakeStoreApp(hwid);
  SharedStore().SetDelay("init", 1000);
  const auto started = std::chrono::steady_clock::now();
  std::optional<int> code;
  bool shownAt30 = false;
  bool shownAt30_9 = false;
  {
    kit::ManualClock clock;
    PostToUiThread([&] {
      clock.Advance(seconds(30));
      shownAt30 = LoadingWindowShown();
      clock.Advance(milliseconds(900));
      PumpPendingMessages();
      shownAt30_9 = LoadingWindowShown();
      clock.Advance(milliseconds(100));  // 31 whole seconds: the next tick closes it
    });
    code = RunInitStep(*app);
  }
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, kExitLoading);
  EXPECT_TRUE(shownAt30);
  EXPECT_TRUE(shownAt30_9);
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(1000))
      << "start-up ended while the call was still pending";

  // The call goes with its dialog (cancelled, or never made when the time-out
  // came first); nothing reaches the application object later.
  const auto answered = std::chrono::steady_clock::now() + milliseconds(1500);
  while (std::chrono::steady_clock::now() < answered) {
    PumpPendingMessages();
    std::this_thread::sleep_for(milliseconds(10));
  }
  EXPECT_EQ(app->initConfig.code, 0u);
  EXPECT_TRUE(answers_.texts.empty()) << "a time-out shows nothing";
}

TEST_F(StartupTest, BlockedAccountEndsWith0AfterItsMessage) {
  const std::string hwid = "blocked0000000000000000000000000";
  SharedStore().SetForce(hwid, true);
  auto app = MakeStoreApp(hwid);
  EXPECT_EQ(RunInitStep(*app), std::optional<int>(kExitOk));
  EXPECT_EQ(answers_.texts, std::vector<std::string>{kAccountBlockedText});
  SharedStore().SetForce(hwid, false);
}

TEST_F(StartupTest, SuccessfulInitGoesOn) {
  auto app = MakeStoreApp("fine0000000000000000000000000000");
  LoadingOptions options;
  EXPECT_EQ(RunInitStep(*app, options), std::nullopt);
}

// Reads one line from fd within the time limit ("" on time-out or end).
std::string ReadLine(int fd, milliseconds limit) {
  std::string line;
  const auto end = std::chrono::steady_clock::now() + limit;
  char c = 0;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) != 1)
      continue;
    if (read(fd, &c, 1) != 1)
      break;
    if (c == '\n')
      return line;
    line.push_back(c);
  }
  return line;
}

pid_t Spawn(const std::vector<std::string>& args, int stdoutFd, int stdinFd = -1) {
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  if (stdinFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit code, or 128 + the signal that ended the process; a process still
// running after the time limit is killed.
int WaitExit(pid_t pid, milliseconds limit = milliseconds(20000)) {
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A home of the test's own for the processes it starts (HOME and the XDG
// folders, the single-instance tag); the environment is restored after.
class TestHome {
 public:
  TestHome() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "lanterna-startup-test-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    Set("HOME", dir_.string());
    Set("XDG_RUNTIME_DIR", (dir_ / "run").string());
    Set("XDG_CACHE_HOME", (dir_ / "cache").string());
    Set("XDG_DATA_HOME", (dir_ / "data").string());
    Set("XDG_CONFIG_HOME", (dir_ / "config").string());
    Set("XDG_STATE_HOME", (dir_ / "state").string());
    Set("LANTERNA_INSTANCE_TAG", "startup-test-" + std::to_string(getpid()));
    std::filesystem::create_directory(dir_ / "run");
    std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
  }
  ~TestHome() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  void Set(const std::string& name, const std::string& value) { env_.Set(name, value); }
  std::string LogText() const {
    std::ifstream in(dir_ / "state" / "Lanterna3" / "lanterna.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void Unset(const std::string& name) { env_.Unset(name); }

 private:
  testing::ScopedEnv env_;
  std::filesystem::path dir_;
};

// A store that takes the connection and the request and never answers: the
// loading dialog times out, start-up ends with 2 within a few seconds while
// the call is still pending (it is cancelled, nobody waits for it), and the
// name is free for the next start.
TEST(InitExitTest, ASilentStoreEndsStartUpWith2AndTheNextStartIsNormal) {
  TestHome home;
  QuietTlsServer silent(SharedStore(), QuietTlsServer::kSilent);
  home.Set("LANTERNA_API_HOST", silent.BaseUrl());
  home.Set("LANTERNA_CA_FILE", SharedStore().CaFile());
  int out[2];
  int in[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(in), 0);
  const pid_t probe = Spawn({LANTERNA_INIT_EXIT_PROBE, LANTERNA_SKINS_DIR}, out[1], in[0]);
  close(out[1]);
  close(in[0]);
  ASSERT_GT(probe, 0);
  EXPECT_EQ(ReadLine(out[0], seconds(20)), "loading");
  const auto end = std::chrono::steady_clock::now() + seconds(20);
  while (silent.requests() == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(silent.requests(), 1) << "the init call waits for its answer";

  ASSERT_EQ(write(in[1], "go\n", 3), 3);  // 31 seconds pass
  EXPECT_EQ(WaitExit(probe, seconds(10)), kExitLoading);
  close(in[1]);
  close(out[0]);

  EXPECT_EQ(SingleInstance::Claim(), SingleInstance::Outcome::kFirst) << "a new start runs";
  SingleInstance::Release();
}

// Without a display the client ends with a code of its own, and on its way
// out gives up the single-instance name (its socket file goes with it).
TEST(NoDisplayTest, StartUpWithoutADisplayEndsWith9) {
  TestHome home;
  home.Unset("DISPLAY");
  home.Unset("WAYLAND_DISPLAY");
  const pid_t client = Spawn({LANTERNA_CLIENT_EXE}, -1);
  ASSERT_GT(client, 0);
  EXPECT_EQ(WaitExit(client), kExitNoDisplay);
  EXPECT_FALSE(std::filesystem::exists(SingleInstance::Folder() / SingleInstance::DefaultName()));
  // The exit code is in the log; the device identifier only as a short prefix.
  const std::string log = home.LogText();
  EXPECT_NE(log.find(" INFO exit code 9\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" INFO device "), std::string::npos) << log;
  EXPECT_FALSE(std::regex_search(log, std::regex("[0-9a-f]{32}"))) << log;
  EXPECT_EQ(SingleInstance::Claim(), SingleInstance::Outcome::kFirst);
  SingleInstance::Release();
}

TEST(SecondStartTest, ASecondClientWakesTheFirstAndEndsWith0) {
  TestHome home;
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t host = Spawn({LANTERNA_WAKE_HOST, LANTERNA_SKINS_DIR}, pipeFds[1]);
  close(pipeFds[1]);
  ASSERT_GT(host, 0);
  ASSERT_EQ(ReadLine(pipeFds[0], seconds(20)), "ready");

  const pid_t second = Spawn({LANTERNA_CLIENT_EXE}, -1);
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second), 0);
  EXPECT_EQ(ReadLine(pipeFds[0], seconds(10)), "woken");
  EXPECT_EQ(WaitExit(host), 0) << "the first copy ends once its window was brought up";
  close(pipeFds[0]);
}

}  // namespace
}  // namespace lanterna
