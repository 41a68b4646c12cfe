// The request layer against small servers of the test's own, where the demo
// store cannot play the part: compressed answers, servers that never answer,
// the private CA under another host name.
#include "client/service/http_post.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include "client/service/testing/quiet_servers.h"
#include "store/testing/demo_store.h"

namespace lanterna {
namespace {

std::string Gzip(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(HttpPostTest, GzipAnswersArriveDecompressed) {
  // The demo store's data folder holds a server certificate its CA signed.
  const std::unique_ptr<DemoStore> store = DemoStore::Start();
  httplib::SSLServer server((store->DataDir() / "server.pem").c_str(),
                            (store->DataDir() / "server-key.pem").c_str());
  const std::string answer = R"({"code":200,"message":")" + std::string(2000, 'z') + R"("})";
  std::string acceptEncoding;
  server.Post("/game/v3/init", [&](const httplib::Request& request, httplib::Response& response) {
    acceptEncoding = request.get_header_value("Accept-Encoding");
    response.set_header("Content-Encoding", "gzip");
    response.set_content(Gzip(answer), "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });

  HttpPostRequest request;
  request.url = "https://127.0.0.1:" + std::to_string(port) + "/game/v3/init";
  request.userAgent = "Lanterna3";
  request.caFile = store->CaFile();
  request.caHosts = {"127.0.0.1"};
  const ApiResponse response = HttpPost(request);
  server.stop();
  serving.join();

  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.text, answer);
  EXPECT_NE(acceptEncoding.find("gzip"), std::string::npos);
}

struct TimedResponse {
  ApiResponse response;
  std::chrono::milliseconds took{0};
};

// Runs the call on a thread of its own. A call still running after 20 s is
// cancelled, so that a missing bound fails the test instead of hanging it.
TimedResponse PostWithSafetyNet(HttpPostRequest request, std::atomic<bool>* cancel = nullptr) {
  std::atomic<bool> net{false};
  if (cancel == nullptr)
    cancel = &net;
  request.limits.cancel = cancel;
  const auto started = std::chrono::steady_clock::now();
  auto call = std::async(std::launch::async, [&] { return HttpPost(request); });
  if (call.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
    cancel->store(true);
  TimedResponse result;
  result.response = call.get();
  result.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  return result;
}

class HttpPostBoundsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { store_ = DemoStore::Start().release(); }
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
  }
  HttpPostRequest Request(int port, const std::string& host = "127.0.0.1") {
    HttpPostRequest request;
    request.url = "https://" + host + ":" + std::to_string(port) + "/game/v3/init";
    request.body = "channel=main&hwid=0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    request.userAgent = "Lanterna3";
    request.caFile = store_->CaFile();
    request.caHosts = {"127.0.0.1"};
    return request;
  }
  static DemoStore* store_;
};

DemoStore* HttpPostBoundsTest::store_ = nullptr;

// A server that never answers ends the call as "no answer" after about the
// limit that applies: the connect time-out while the TLS handshake hangs
// (given to libcurl in milliseconds: 1 s, not 1 ms and not 1000 s), the stall
// limit once connected.
TEST_F(HttpPostBoundsTest, ServersThatNeverAnswerEndTheCallAfterItsLimit) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  MuteListener mute;
  QuietTlsServer silent(*store_, QuietTlsServer::kSilent);
  struct Case {
    const char* what;
    int port;
    CallLimits limits;
  } cases[] = {
      {"handshake never completes", mute.port(), {seconds(1), seconds(30), nullptr}},
      {"request never answered", silent.port(), {seconds(120), seconds(1), nullptr}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HttpPostRequest request = Request(c.port);
    request.limits = c.limits;
    const TimedResponse result = PostWithSafetyNet(request);
    EXPECT_EQ(result.response.status, 0);
    EXPECT_EQ(result.response.text, "");
    EXPECT_GE(result.took, milliseconds(500));
    EXPECT_LE(result.took, seconds(5));
  }
}

// A call whose answer nobody waits for ends soon after it is cancelled, in
// the handshake as well as while waiting for the answer.
TEST_F(HttpPostBoundsTest, ACancelledCallEndsSoon) {
  MuteListener mute;
  QuietTlsServer silent(*store_, QuietTlsServer::kSilent);
  for (int port : {mute.port(), silent.port()}) {
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      cancel.store(true);
    });
    const TimedResponse result = PostWithSafetyNet(Request(port), &cancel);
    canceller.join();
    EXPECT_EQ(result.response.status, 0) << port;
    EXPECT_LE(result.took, std::chrono::seconds(5)) << port;
  }
}

// The private CA is trusted for the hosts it is given for and for no other:
// the same server and certificate under another of its names is checked
// against the system's store alone.
TEST_F(HttpPostBoundsTest, ThePrivateCaIsTrustedOnlyForItsHosts) {
  QuietTlsServer server(*store_, QuietTlsServer::kAnswering);
  struct Case {
    std::string host;  // in the address; the certificate names both
    std::vector<std::string> caHosts;
    int32_t status;
  } cases[] = {
      {"127.0.0.1", {"127.0.0.1"}, 200},
      {"localhost", {"127.0.0.1"}, 0},
      {"localhost", {"LOCALHOST"}, 200},
      {"127.0.0.1", {}, 0},
  };
  for (const Case& c : cases) {
    HttpPostRequest request = Request(server.port(), c.host);
    request.caHosts = c.caHosts;
    EXPECT_EQ(PostWithSafetyNet(request).response.status, c.status) << c.host;
  }
}

TEST(UrlHostTest, ReadsTheHostOfAnAddress) {
  EXPECT_EQ(UrlHost("https://127.0.0.1:47443/game/v3/init?x=1"), "127.0.0.1");
  EXPECT_EQ(UrlHost("https://API.Example/"), "api.example");
  EXPECT_EQ(UrlHost("https://[::1]:8443"), "::1");
  EXPECT_EQ(UrlHost("https://user@host.example:1/x"), "host.example");
  EXPECT_EQ(UrlHost("not an address"), "");
}

}  // namespace
}  // namespace lanterna
