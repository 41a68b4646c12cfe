#include "client/platform/single_instance.h"

#include <glib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

namespace lanterna {
namespace {

std::string UniqueName(const char* what) {
  return SingleInstance::DefaultName() + ".test." + what + "." + std::to_string(getpid());
}

// A second copy in its own process: claims the name and reports the outcome
// through its exit status (0 = it found a running copy).
int RunSecondCopy(const std::string& name) {
  const char* argv[] = {LANTERNA_SINGLE_INSTANCE_PROBE, name.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the main loop until `done` or two seconds have passed.
template <typename F>
void PumpUntil(F done, std::chrono::milliseconds limit = std::chrono::milliseconds(2000)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SingleInstance::SetWakeHandler(nullptr);
    SingleInstance::Release();
  }
};

TEST_F(SingleInstanceTest, SecondCopyWakesTheFirstOnceAndEnds) {
  const std::string name = UniqueName("wake");
  ASSERT_EQ(SingleInstance::Claim(name), SingleInstance::Outcome::kFirst);
  EXPECT_TRUE(SingleInstance::IsClaimed());
  int wakes = 0;
  SingleInstance::SetWakeHandler([&] { ++wakes; });

  EXPECT_EQ(RunSecondCopy(name), 0);
  PumpUntil([&] { return wakes > 0; });
  PumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(wakes, 1);
}

TEST_F(SingleInstanceTest, WakeBeforeTheWindowExistsIsDropped) {
  const std::string name = UniqueName("early");
  ASSERT_EQ(SingleInstance::Claim(name), SingleInstance::Outcome::kFirst);
  EXPECT_EQ(RunSecondCopy(name), 0);
  PumpUntil([] { return false; }, std::chrono::milliseconds(200));

  int wakes = 0;
  SingleInstance::SetWakeHandler([&] { ++wakes; });
  PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(wakes, 0) << "a wake that came before the window must not be replayed";

  EXPECT_EQ(RunSecondCopy(name), 0);
  PumpUntil([&] { return wakes > 0; });
  EXPECT_EQ(wakes, 1);
}

TEST_F(SingleInstanceTest, ReleaseLetsTheNextCopyRun) {
  const std::string name = UniqueName("release");
  ASSERT_EQ(SingleInstance::Claim(name), SingleInstance::Outcome::kFirst);
  SingleInstance::Release();
  SingleInstance::Release();
  EXPECT_FALSE(SingleInstance::IsClaimed());
  EXPECT_EQ(RunSecondCopy(name), 1) << "after Release the next copy becomes the running one";
}

TEST_F(SingleInstanceTest, NameCarriesGuidAndUser) {
  const std::string name = SingleInstance::DefaultName();
  EXPECT_EQ(name.rfind(kInstanceGuid, 0), 0u);
  EXPECT_NE(name.find("." + std::to_string(getuid())), std::string::npos);
}

}  // namespace
}  // namespace lanterna
