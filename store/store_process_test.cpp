// The store as a process: options, switches off by default, clean stop.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "store/testing/demo_store.h"
#include "store/testing/https_call.h"

namespace lanterna {
namespace {

int RunStore(const std::string& args) {
  // "timeout" keeps a store that wrongly starts from holding up the test.
  const std::string command =
      "timeout 20 " + std::string(LANTERNA_STORE_BINARY) + " " + args + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StoreProcessTest, BadOptionsEndWithUsage) {
  EXPECT_EQ(RunStore("--bogus"), 2);
  EXPECT_EQ(RunStore("--port"), 2);
  EXPECT_EQ(RunStore("--port 70000"), 2);
  EXPECT_EQ(RunStore("--port 12ab"), 2);
  EXPECT_EQ(RunStore("--help"), 0);
}

TEST(StoreProcessTest, SwitchesAreOffUnlessAskedForAndSigtermEndsCleanly) {
  auto store = DemoStore::Start(false);
  EXPECT_THROW(store->Reset(), std::runtime_error);
  HttpsCall call;
  call.url = store->BaseUrl() + "/_test/reset";
  call.caFile = store->CaFile();
  EXPECT_EQ(call.Run().status, 404);

  // A second store cannot take the same port and says so.
  const std::string dir = (store->DataDir().parent_path() / "second").string();
  EXPECT_EQ(RunStore("--data " + dir + " --port " + std::to_string(store->Port())), 1);

  store->Stop();
  EXPECT_EQ(store->LastExitCode(), 0);
  EXPECT_NE(store->Output().find("lanterna-store: stopped"), std::string::npos);
}

}  // namespace
}  // namespace lanterna
