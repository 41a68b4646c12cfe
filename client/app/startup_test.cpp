#include "client/app/startup.h"

#include <gtk/gtk.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "client/app/loading_test_support.h"
#include "client/kit/clock.h"
#include "client/kit/window.h"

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

  // The worker ends later and drops its answer.
  const auto end = std::chrono::steady_clock::now() + seconds(10);
  while (!SharedStore().LastRequestOf("init").received && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(milliseconds(20));
  }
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

pid_t Spawn(const std::vector<std::string>& args, int stdoutFd) {
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0)
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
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

TEST(SecondStartTest, ASecondClientWakesTheFirstAndEndsWith0) {
  setenv("LANTERNA_INSTANCE_TAG", ("startup-test-" + std::to_string(getpid())).c_str(), 1);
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
  unsetenv("LANTERNA_INSTANCE_TAG");
}

}  // namespace
}  // namespace lanterna
