// Runs the real lanterna-api executable on texts written to a temporary folder.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "client/service/testing/quiet_servers.h"
#include "store/testing/demo_store.h"

namespace {

namespace fs = std::filesystem;

// exitCode stays -1 unless the shell exited normally; out and err hold the captured standard
// output and standard error bytes.
struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Reads the whole file as raw bytes; the shell's redirects create out and err before the tool
// runs, so both exist even when nothing was written.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ApiToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id plus the test name keep concurrent test processes and separate tests from
    // sharing a folder.
    dir_ = fs::temp_directory_path() /
           ("lanterna-api-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs "<environment> lanterna-api <arguments>" with input on stdin.
  ToolRun Tool(const std::string& environment, const std::string& arguments,
               const std::string& input) {
    // Written even for empty input, so the stdin redirect always names an existing file.
    std::ofstream(dir_ / "in", std::ios::binary) << input;
    // The environment text goes first, so its VAR='value' assignments, or a wrapper such as
    // timeout, apply to the tool; every path is single-quoted for the shell.
    const std::string command = environment + " '" + LANTERNA_API_TOOL + "' " + arguments + " < '" +
                                (dir_ / "in").string() + "' > '" + (dir_ / "out").string() +
                                "' 2> '" + (dir_ / "err").string() + "'";
    const int status = std::system(command.c_str());
    ToolRun run;
    // A shell ended by a signal yields -1 instead of a code.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFile(dir_ / "out");
    run.err = ReadFile(dir_ / "err");
    return run;
  }

  ToolRun Decode(const std::string& kind, const std::string& input) {
    return Tool("", "decode " + kind, input);
  }

  fs::path dir_;
};

TEST_F(ApiToolTest, PrintsTheDecodedRecordInItsFieldOrder) {
  // The unknown "extra" member is dropped, the keys come out in the record's order rather than the
  // input's, and string fields that are absent print as empty.
  const ToolRun run = Decode("file", R"({"url":"u","name":"n","file_type":2,"extra":1})");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "{\"file_type\":2,\"name\":\"n\",\"url\":\"u\",\"file\":\"\","
            "\"actCode\":\"\"}\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(ApiToolTest, AJsonErrorGoesToStandardErrorWithExitCode2) {
  struct Case {
    std::string kind;
    std::string input;
    std::string err;
  } cases[] = {
      {"orders", R"({"code":200,"data":[{"id":1,"price":"9.9"}]})",
       "not number. (path:data[0].price)\n"},
      {"init", R"({"code":200} x)",
       "Parse json fail. err=The document root must not be followed by other values.. offset=x\n"},
      {"login", R"({"data":{"advanced":{"status":"1"}}})",
       "not integer. (path:data.advanced.status)\n"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Decode(c.kind, c.input);
    // The input is streamed into each failure message to tell the cases apart.
    EXPECT_EQ(run.exitCode, 2) << c.input;
    EXPECT_EQ(run.err, c.err) << c.input;
    EXPECT_EQ(run.out, "") << c.input;
  }
}

TEST_F(ApiToolTest, CallFramesTheRequestAsTheClientDoes) {
  const std::unique_ptr<lanterna::DemoStore> store = lanterna::DemoStore::Start();
  const std::string environment =
      "LANTERNA_API_HOST='" + store->BaseUrl() + "' LANTERNA_CA_FILE='" + store->CaFile() + "'";
  const ToolRun run = Tool(environment,
                           "call orders --openid '' --hwid 00112233445566778899aabbccddeeff "
                           "--channel abc --version 20261216052233",
                           "");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, 4), "200\n");
  const lanterna::LastRequest request = store->LastRequestOf("orders");
  // The form fields are expected in name order, with the empty openid kept as "openid=".
  EXPECT_EQ(request.body, "channel=abc&hwid=00112233445566778899aabbccddeeff&openid=");
  // _time changes from call to call, so only the first 29 characters are compared: "version=" (8)
  // plus 14 digits plus "&_time=" (7).
  EXPECT_EQ(request.Query().substr(0, 29), "version=20261216052233&_time=");
  EXPECT_EQ(request.Header("User-Agent"), "Lanterna3");

  // No answer: status 0, an empty body and the exit code of an unusable answer.
  store->DropNext("init", 1);
  const ToolRun dropped = Tool(environment, "call init", "");
  EXPECT_EQ(dropped.exitCode, 1);
  // The first line is status 0 and the second the empty body.
  EXPECT_EQ(dropped.out, "0\n\n");
}

// A store that takes the request and never answers: the call ends once the
// server has been silent for the stall time, as an unusable answer. (The
// shell's timeout is only the test's safety net.)
TEST_F(ApiToolTest, CallAgainstASilentStoreEnds) {
  const std::unique_ptr<lanterna::DemoStore> store = lanterna::DemoStore::Start();
  lanterna::QuietTlsServer silent(*store, lanterna::QuietTlsServer::kSilent);
  // The host points at the silent server while the CA file still comes from the store; timeout
  // kills the tool after 20 seconds.
  const std::string environment = "LANTERNA_API_HOST='" + silent.BaseUrl() +
                                  "' LANTERNA_CA_FILE='" + store->CaFile() + "' timeout -s KILL 20";
  // A 2-second stall limit lets the call end well before the 20-second kill.
  const ToolRun run = Tool(environment, "call init --stall-seconds 2", "");
  EXPECT_EQ(run.exitCode, 1) << "137 means it had to be killed";
  EXPECT_EQ(run.out, "0\n\n");
  // Exactly one request reached the silent server.
  EXPECT_EQ(silent.requests(), 1);
}

}  // namespace
