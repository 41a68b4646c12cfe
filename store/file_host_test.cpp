// The file host: generated content, ranges, validators and refusals.
#include <thread>
#include <vector>

#include "store/store_test_support.h"
#include "store/testing/file_content.h"

namespace lanterna {
namespace {

using FileHostTest = StoreSuite;

// 1000003 leaves 3 bytes after the last whole 8-byte word, so any range that reaches the end of
// the file covers a partial word.
constexpr long long kSize = 1000003;  // not a multiple of the 8-byte word or the chunk

// Slices must depend only on the name and position. A slice that starts inside a word (1, 7, 9) or
// at a word edge (8) must equal the same part of the whole stream, and a different name must give
// different bytes.
TEST(DemoFileContentTest, AnyRangeMatchesTheWholeStream) {
  const std::string whole = DemoFileContent("a.bin", 0, 4096);
  for (std::uint64_t offset : {1u, 7u, 8u, 9u, 1000u, 4095u}) {
    EXPECT_EQ(DemoFileContent("a.bin", offset, 4096 - offset), whole.substr(offset)) << offset;
  }
  EXPECT_NE(DemoFileContent("b.bin", 0, 64), whole.substr(0, 64));
}

TEST_F(FileHostTest, WholeFileIsTheGeneratedContent) {
  const HttpsAnswer answer = Get(store_->TestFileUrl(kSize, "whole.bin"));
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.Header("content-length"), std::to_string(kSize));
  EXPECT_EQ(answer.Header("accept-ranges"), "bytes");
  EXPECT_FALSE(answer.Header("etag").empty());
  EXPECT_TRUE(answer.body == DemoFileContent("whole.bin", 0, kSize));
}

TEST_F(FileHostTest, HeadGivesTheHeadersOfAnyFileWithoutTheBody) {
  // 2LL << 30 is 2 GiB, beyond a 32-bit int, so the content-length header must carry a 64-bit
  // size. HEAD checks that header without receiving the body.
  const long long big = 2LL << 30;
  const HttpsAnswer answer = Get(store_->TestFileUrl(big, "big.bin"), {}, "HEAD");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.Header("content-length"), std::to_string(big));
  EXPECT_TRUE(answer.body.empty());
}

TEST_F(FileHostTest, RangesAreServedOrRefused) {
  const std::string url = store_->TestFileUrl(kSize, "range.bin");
  // The validators are read first so that the If-Range cases can send a matching ETag and a
  // matching Last-Modified value.
  const HttpsAnswer head = Get(url, {}, "HEAD");
  const std::string etag = head.Header("etag");
  const std::string lastModified = head.Header("last-modified");
  ASSERT_FALSE(etag.empty());
  ASSERT_FALSE(lastModified.empty());
  struct Case {
    std::string range;
    std::string ifRange;
    long status;
    long long first;  // expected first byte and length of the body
    long long length;
  };
  // Worked example: "bytes=-10" is a suffix range, so it starts at 1000003 - 10 = 999993.
  // "bytes=999990-" gives 13 bytes, and a single-byte range such as 12345-12345 gives length 1.
  const Case cases[] = {
      {"bytes=0-99", "", 206, 0, 100},
      {"bytes=999990-", "", 206, 999990, kSize - 999990},
      {"bytes=999990-5000000", "", 206, 999990, kSize - 999990},  // end clamped
      {"bytes=-10", "", 206, kSize - 10, 10},
      {"bytes=12345-12345", "", 206, 12345, 1},
      {"bytes=500-", etag, 206, 500, kSize - 500},
      {"bytes=500-", "\"stale\"", 200, 0, kSize},  // changed validator: whole file
      {"bytes=500-", lastModified, 206, 500, kSize - 500},
      {"bytes=500-", "Thu, 01 Jan 2026 00:00:00 GMT", 200, 0, kSize},
      {"bytes=1000003-", "", 416, 0, -1},
      {"bytes=5000000-6000000", "", 416, 0, -1},
      {"bytes=5-2", "", 416, 0, -1},
      {"bytes=0-1,5-6", "", 200, 0, kSize},  // several ranges: whole file
  };
  for (const auto& c : cases) {
    std::vector<std::string> headers = {"Range: " + c.range};
    if (!c.ifRange.empty())
      headers.push_back("If-Range: " + c.ifRange);
    const HttpsAnswer answer = Get(url, headers);
    ASSERT_EQ(answer.status, c.status) << c.range << " " << c.ifRange;
    // Refusals have no body to compare, so the loop checks only their content-range header and
    // moves on.
    if (c.status == 416) {
      EXPECT_EQ(answer.Header("content-range").rfind("bytes */", 0) == 0 || c.range == "bytes=5-2",
                true)
          << c.range;
      continue;
    }
    EXPECT_EQ(static_cast<long long>(answer.body.size()), c.length) << c.range;
    EXPECT_TRUE(answer.body == DemoFileContent("range.bin", c.first, c.length)) << c.range;
    // The 200 fallbacks are checked by their body alone. For 12345-12345 the expected header is
    // "bytes 12345-12345/1000003", since the last byte is first + length - 1.
    if (c.status == 206) {
      EXPECT_EQ(answer.Header("content-range"), "bytes " + std::to_string(c.first) + "-" +
                                                    std::to_string(c.first + c.length - 1) + "/" +
                                                    std::to_string(kSize));
    }
  }
  // After all the refusals, one more range request shows the host still answers.
  EXPECT_EQ(Get(url, {"Range: bytes=0-0"}).status, 206);  // still serving
}

TEST_F(FileHostTest, OrderFilesAreServedOnlyForPaidOrders) {
  const std::string name = "StarseaExpedition.part3.bin";
  // The order's file has 3 * 1024 * 1024 + 123 = 3145851 bytes, so the last 100 bytes run from
  // 3145751 to 3145850.
  const HttpsAnswer answer = Get(store_->FileUrl(kDemoFilesOrderSn, name), {"Range: bytes=-100"});
  ASSERT_EQ(answer.status, 206);
  const long long size = 3 * 1024 * 1024 + 123;
  EXPECT_EQ(answer.Header("content-range"), "bytes " + std::to_string(size - 100) + "-" +
                                                std::to_string(size - 1) + "/" +
                                                std::to_string(size));
  EXPECT_TRUE(answer.body == DemoFileContent(name, size - 100, 100));

  // What gets refused with 404: an unknown file, an unknown order number, a size segment that is
  // not a number ("12x") and a 2^40-byte size. A zero-byte file is still served.
  EXPECT_EQ(Get(store_->FileUrl(kDemoFilesOrderSn, "nosuch.bin")).status, 404);
  EXPECT_EQ(Get(store_->FileUrl("LT00000000000000000", name)).status, 404);
  EXPECT_EQ(Get(store_->BaseUrl() + "/files/test/12x/a.bin").status, 404);
  EXPECT_EQ(Get(store_->TestFileUrl(1LL << 40, "too-big.bin"), {}, "HEAD").status, 404);
  EXPECT_EQ(Get(store_->TestFileUrl(0, "empty.bin")).status, 200);
}

TEST_F(FileHostTest, ParallelRangesAreAllRight) {
  constexpr int kParts = 8;
  // Each part is 3 MiB + 17 bytes, so part boundaries are not power-of-two aligned. Part i covers
  // i * kPart through (i + 1) * kPart - 1, so the eight parts tile the file exactly.
  constexpr long long kPart = 3 * 1024 * 1024 + 17;
  const std::string url = store_->TestFileUrl(kParts * kPart, "parallel.bin");
  std::vector<HttpsAnswer> answers(kParts);
  std::vector<std::thread> threads;
  for (int i = 0; i < kParts; ++i) {
    // i is captured by value. Each thread writes only its own slot of answers, which was sized
    // before any thread started, so the vector never reallocates under them.
    threads.emplace_back([&, i] {
      answers[i] = Get(url, {"Range: bytes=" + std::to_string(i * kPart) + "-" +
                             std::to_string((i + 1) * kPart - 1)});
    });
  }
  for (auto& t : threads)
    t.join();
  for (int i = 0; i < kParts; ++i) {
    EXPECT_EQ(answers[i].status, 206) << i;
    EXPECT_TRUE(answers[i].body == DemoFileContent("parallel.bin", i * kPart, kPart)) << i;
  }
}

// Each call drops the connection after about 100000 bytes of a 256 MiB file, so curl reports an
// error. The final request shows the store survived three such hang-ups.
TEST_F(FileHostTest, AClientHangingUpMidFileLeavesTheStoreRunning) {
  for (int i = 0; i < 3; ++i) {
    HttpsCall call;
    call.url = store_->TestFileUrl(256LL << 20, "hangup.bin");
    call.caFile = store_->CaFile();
    call.hangUpAfterBytes = 100000;
    const HttpsAnswer answer = call.Run();
    EXPECT_NE(answer.curlCode, 0);
    EXPECT_GE(answer.body.size(), 100000u);
  }
  EXPECT_EQ(Get(store_->TestFileUrl(10, "after.bin")).status, 200);
}

TEST_F(FileHostTest, ServesTheReferrerPageAndTheStorePages) {
  for (const char* path : {"/getfiles", "/game/", "/login/", "/orders/", "/pay/", "/payfor/",
                           "/usage/", "/license/", "/online/", "/netdisk/"}) {
    const HttpsAnswer answer = Get(store_->BaseUrl() + path);
    EXPECT_EQ(answer.status, 200) << path;
    EXPECT_NE(answer.Header("content-type").find("text/html"), std::string::npos) << path;
  }
  // A dotted path out of the static folder must not reach the data files.
  EXPECT_EQ(Get(store_->BaseUrl() + "/static/../store.db").status, 404);
}

}  // namespace
}  // namespace lanterna
