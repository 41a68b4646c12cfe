// The test switches, through the fixture other subsystems' tests use.
#include <chrono>

#include "store/store_test_support.h"
#include "store/testing/file_content.h"

namespace lanterna {
namespace {

using TestSwitchesTest = StoreSuite;

// The init form body with the fixture's test hardware id; every init call in this suite sends it.
std::string InitForm() {
  return std::string("channel=main&hwid=") + kTestHwid;
}

// A count of 2 makes exactly two init calls answer 503; the third gets the real answer, HTTP 200
// with envelope code 200.
TEST_F(TestSwitchesTest, FailNextAnswersWithTheStatusThenRecovers) {
  store_->FailNext("init", 2, 503);
  EXPECT_EQ(Post("init", InitForm()).status, 503);
  EXPECT_EQ(Post("init", InitForm()).status, 503);
  const HttpsAnswer answer = Post("init", InitForm());
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(CodeOf(answer), 200);

  // A 2xx status keeps the real answer.
  store_->FailNext("orders", 1, 206);
  // 206 is a 2xx status, so the store keeps the real orders answer (envelope code 200) and changes
  // only the HTTP status.
  const HttpsAnswer partial = Post("orders", "openid=");
  EXPECT_EQ(partial.status, 206);
  EXPECT_EQ(CodeOf(partial), 200);
}

// The refusal arrives as HTTP 200 with envelope code 500, and the repeated call shows that a count
// of 1 is used up after one answer.
TEST_F(TestSwitchesTest, FailNextWithCodeAnswersARefusal) {
  store_->FailNextWithCode("isvip", 1, 500);
  const HttpsAnswer answer = Post("isvip", "openid=" + std::string(kDemoMemberOpenid));
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(CodeOf(answer), 500);
  EXPECT_GE(answer.body.size(), 11u);
  EXPECT_EQ(CodeOf(Post("isvip", "openid=" + std::string(kDemoMemberOpenid))), 200);
}

TEST_F(TestSwitchesTest, AnswerNextGivesExactlyThatAnswer) {
  // The second body is built with an explicit length of 17, so it keeps an embedded NUL and one
  // byte after it; the last body is empty. Each must come back byte for byte.
  const std::string bodies[] = {"0123456789", std::string("{\"code\":\"200\"}\0x", 17), ""};
  for (const std::string& body : bodies) {
    store_->AnswerNext("orders", 1, 206, body);
    const HttpsAnswer answer = Post("orders", "openid=");
    EXPECT_EQ(answer.status, 206);
    EXPECT_EQ(answer.body, body);
  }
  EXPECT_EQ(CodeOf(Post("orders", "openid=")), 200);
}

TEST_F(TestSwitchesTest, DropNextClosesTheConnectionWithoutAnAnswer) {
  store_->DropNext("startdl", 1);
  // A dropped connection has no HTTP status (0) but a non-zero curl error; the file host, "files",
  // can be dropped the same way.
  const HttpsAnswer dropped = Post("startdl", "order=x&openid=y");
  EXPECT_EQ(dropped.status, 0);
  EXPECT_NE(dropped.curlCode, 0);
  EXPECT_EQ(Post("startdl", "order=x&openid=y").status, 200);

  store_->DropNext("files", 1);
  EXPECT_EQ(Get(store_->TestFileUrl(10, "d.bin")).status, 0);
  EXPECT_EQ(Get(store_->TestFileUrl(10, "d.bin")).status, 200);
}

TEST_F(TestSwitchesTest, DelayHoldsTheAnswerBack) {
  store_->SetDelay("orders", 300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Post("orders", "openid=").status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  store_->SetDelay("orders", 0);
}

TEST_F(TestSwitchesTest, StallPausesOneTransferAfterTheGivenBytes) {
  const long long size = 1 << 20;
  const std::string path = DemoStore::TestFilePath(size, "stall.bin");
  // The file is 1 << 20 = 1048576 bytes; the pause starts after 100000 of them.
  store_->StallFile(path, 100000, 60);  // ended early when the store stops
  HttpsCall call;
  call.url = store_->BaseUrl() + path;
  call.caFile = store_->CaFile();
  // 3 s is far below the 60 s stall, so curl times out holding exactly the first 100000 bytes
  // under a 200 status.
  call.timeoutSeconds = 3;  // gives up inside the stall
  const HttpsAnswer stalled = call.Run();
  EXPECT_EQ(stalled.status, 200);
  EXPECT_NE(stalled.curlCode, 0);
  EXPECT_EQ(stalled.body.size(), 100000u);
  EXPECT_TRUE(stalled.body == DemoFileContent("stall.bin", 0, 100000));
  // Only once: the retry runs through.
  call.timeoutSeconds = 30;
  EXPECT_EQ(call.Run().body.size(), static_cast<size_t>(size));
}

TEST_F(TestSwitchesTest, ARevisedFileHasNewContentAndValidators) {
  const std::string path = DemoStore::TestFilePath(4096, "revised.bin");
  const HttpsAnswer before = Get(store_->BaseUrl() + path);
  // A file's first revision is 1, the value passed to DemoFileContent below.
  EXPECT_EQ(store_->ReviseFile(path), 1);
  // A resume that names the old validator gets the whole new file.
  const HttpsAnswer after =
      Get(store_->BaseUrl() + path, {"Range: bytes=100-", "If-Range: " + before.Header("etag")});
  EXPECT_EQ(after.status, 200);
  EXPECT_NE(after.Header("etag"), before.Header("etag"));
  EXPECT_NE(after.Header("last-modified"), before.Header("last-modified"));
  EXPECT_TRUE(after.body == DemoFileContent("revised.bin", 0, 4096, 1));
  EXPECT_FALSE(after.body == before.body);
  // Reset drops the revision, so the path serves revision 0 content again, equal to the first
  // answer.
  store_->Reset();
  EXPECT_TRUE(Get(store_->BaseUrl() + path).body == before.body);
}

TEST_F(TestSwitchesTest, LastRequestIsRecordedExactly) {
  EXPECT_FALSE(store_->LastRequestOf("init").received);
  Post("init", "channel=main&hwid=a%20b&x=", "version=1&_time=2");
  const LastRequest last = store_->LastRequestOf("init");
  ASSERT_TRUE(last.received);
  EXPECT_EQ(last.method, "POST");
  EXPECT_EQ(last.target, "/game/v3/init?version=1&_time=2");
  EXPECT_EQ(last.Path(), "/game/v3/init");
  EXPECT_EQ(last.Query(), "version=1&_time=2");
  EXPECT_EQ(last.body, "channel=main&hwid=a%20b&x=");
  // The header lookup ignores ASCII case; a header that was never sent, such as REMOTE_ADDR, reads
  // as empty.
  EXPECT_EQ(last.Header("user-agent"), "Lanterna3");
  EXPECT_EQ(last.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(last.Header("REMOTE_ADDR"), "");
  // The recorded body is still encoded; SplitFormPairs turns %20 into a space and keeps the empty
  // value of x.
  EXPECT_EQ(SplitFormPairs(last.body), (std::vector<std::pair<std::string, std::string>>{
                                           {"channel", "main"}, {"hwid", "a b"}, {"x", ""}}));

  Get(store_->TestFileUrl(5, "last.bin"), {"Range: bytes=1-"});
  EXPECT_EQ(store_->LastRequestOf("files").Header("range"), "bytes=1-");
  store_->Reset();
  EXPECT_FALSE(store_->LastRequestOf("init").received);
}

TEST_F(TestSwitchesTest, ResetClearsEverySwitch) {
  store_->FailNext("init", 5, 500);
  store_->DropNext("orders", 5);
  store_->SetDelay("isvip", 100000);
  store_->Reset();
  // Five failures, five drops and a 100 s delay were armed; a 200 from each endpoint shows Reset
  // cleared them.
  EXPECT_EQ(Post("init", InitForm()).status, 200);
  EXPECT_EQ(Post("orders", "openid=").status, 200);
  EXPECT_EQ(Post("isvip", "openid=").status, 200);
}

TEST_F(TestSwitchesTest, BadSwitchValuesAreRefused) {
  // Each address breaks one rule: unknown endpoint, missing status, negative count, status 99,
  // delay one over 120000 ms, count one over 1000, path outside /files/, stall one over 120 s,
  // broken percent escape.
  for (const char* bad :
       {"/_test/fail?endpoint=nosuch&count=1&status=500", "/_test/fail?endpoint=init&count=1",
        "/_test/fail?endpoint=init&count=-1&status=500",
        "/_test/fail?endpoint=init&count=1&status=99", "/_test/delay?endpoint=init&ms=120001",
        "/_test/drop?endpoint=init&count=1001", "/_test/stall?path=/etc/passwd&after=1&seconds=1",
        "/_test/stall?path=/files/a/b&after=1&seconds=121", "/_test/delay?endpoint=init&ms=%zz"}) {
    EXPECT_THROW(store_->Switch(bad), std::runtime_error) << bad;
  }
  // A refused switch leaves nothing armed, so init still answers normally.
  EXPECT_EQ(Post("init", InitForm()).status, 200);
}

}  // namespace
}  // namespace lanterna
