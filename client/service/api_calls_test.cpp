// The four calls against the real demo store on loopback: what the store
// receives, and what the client gets back when the transport fails.
#include "client/service/api_calls.h"

#include <charconv>
#include <chrono>
#include <future>
#include <vector>

#include <gtest/gtest.h>

#include "client/service/api_envelope.h"
#include "client/service/json_text.h"
#include "client/service/order_list.h"
#include "store/demo_accounts.h"
#include "store/testing/demo_store.h"

namespace lanterna {
namespace {

// Wall-clock milliseconds on the same scale MillisSinceEpoch writes, so a call's "_time" can be
// bracketed by readings taken before and after it.
int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One demo store serves the whole suite; SetUp calls Reset before each test and points the
// settings at the store's address and CA file.
class ApiCallsTest : public ::testing::Test {
 protected:
  // The store is released from its owning pointer so a static raw pointer can hold it across
  // tests; TearDownTestSuite deletes it.
  static void SetUpTestSuite() { store_ = DemoStore::Start().release(); }
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
  }
  void SetUp() override {
    store_->Reset();
    settings_.apiHost = store_->BaseUrl();
    settings_.caFile = store_->CaFile();
    client_.channel = "main";
    client_.hwid = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    // buildStamp goes out as the decimal "version" value, so this number appears verbatim in the
    // expected queries and bodies.
    client_.buildStamp = 20261216052233;
  }

  static DemoStore* store_;
  Settings settings_;
  ClientInfo client_;
};

DemoStore* ApiCallsTest::store_ = nullptr;

TEST_F(ApiCallsTest, TheStoreReceivesEachCallExactlyAsFramed) {
  struct Case {
    std::string endpoint;
    std::string openid;
    std::function<ApiResponse(const Settings&, const ClientInfo&)> call;
    std::string path;
    std::string queryBeforeTime;  // the query up to the value of "_time"
    std::string queryAfterTime;
    std::string body;
    std::string userAgent;
  } cases[] = {
      {"init", "", [](const Settings& s, const ClientInfo& c) { return CallInit(s, c); },
       "/game/v3/init", "version=20261216052233&_time=", "",
       "channel=main&hwid=0f1e2d3c4b5a69788796a5b4c3d2e1f0", "Lanterna3"},
      {"orders", "", [](const Settings& s, const ClientInfo& c) { return CallOrders(s, c); },
       "/game/v3/orders", "version=20261216052233&_time=", "",
       "channel=main&hwid=0f1e2d3c4b5a69788796a5b4c3d2e1f0&openid=", "Lanterna3"},
      {"isvip", kDemoMemberOpenid,
       [](const Settings& s, const ClientInfo& c) { return CallIsVip(s, c); }, "/game/v3/isvip",
       "version=20261216052233&_time=", "",
       "channel=main&hwid=0f1e2d3c4b5a69788796a5b4c3d2e1f0&openid=oLnT3demoMember0001",
       "Lanterna3"},
      {"startdl", kDemoMemberOpenid,
       [](const Settings& s, const ClientInfo& c) {
         return CallStartDownload(s, c, kDemoFilesOrderSn);
       },
       "/game/v3/startdl", "_time=", "",
       "channel=main&hwid=0f1e2d3c4b5a69788796a5b4c3d2e1f0&order=LT20261101093015001"
       "&openid=oLnT3demoMember0001&version=20261216052233",
       "Lanterna2.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.endpoint);
    // openid is set per case; isvip and startdl use the demo member.
    client_.openid = c.openid;
    const int64_t before = NowMillis();
    const ApiResponse response = c.call(settings_, client_);
    const int64_t after = NowMillis();
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(IsUsable(response));

    // The store records the last request per endpoint, which is what each case inspects.
    const LastRequest request = store_->LastRequestOf(c.endpoint);
    ASSERT_TRUE(request.received);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.Path(), c.path);
    const std::string query = request.Query();
    // rfind from position 0 matches only at the start, so the query must begin with the fixed
    // prefix.
    ASSERT_EQ(query.rfind(c.queryBeforeTime, 0), 0u) << query;
    int64_t time = 0;
    const char* timeText = query.data() + c.queryBeforeTime.size();
    // from_chars reads the digits of "_time" right after the prefix; end then points at the rest,
    // which must equal queryAfterTime, empty here because "_time" is the last pair.
    const auto [end, ec] = std::from_chars(timeText, query.data() + query.size(), time);
    EXPECT_EQ(ec, std::errc());
    EXPECT_EQ(std::string(end), c.queryAfterTime);
    // The stamp must fall between the readings taken around the call, which shows it is taken when
    // the call is framed.
    EXPECT_GE(time, before);
    EXPECT_LE(time, after);
    EXPECT_EQ(request.body, c.body);
    EXPECT_EQ(request.Header("User-Agent"), c.userAgent);
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    // An empty Cookie header shows nothing from earlier calls in this loop carries over.
    EXPECT_EQ(request.Header("Cookie"), "");
  }
}

TEST_F(ApiCallsTest, ValuesArePercentEncodedOnTheWire) {
  client_.channel = "a b&c=d/é";
  client_.openid = "x+y";
  (void)CallStartDownload(settings_, client_,
                          "SN 1~2._-");  // the request as the store saw it counts
  // Spaces become %20 rather than "+", and "&", "=", "/" and "+" inside values are escaped, while
  // "~", ".", "_" and "-" stay as they are; "é" goes out as its two UTF-8 bytes, each
  // percent-encoded.
  EXPECT_EQ(store_->LastRequestOf("startdl").body,
            "channel=a%20b%26c%3Dd%2F%C3%A9&hwid=0f1e2d3c4b5a69788796a5b4c3d2e1f0"
            "&order=SN%201~2._-&openid=x%2By&version=20261216052233");
}

TEST_F(ApiCallsTest, TheStoreAnswersDecode) {
  client_.openid = kDemoMemberOpenid;
  OrderList orders;
  // The demo member's orders answer decodes to code 200, a non-empty order list and vip status 1.
  ASSERT_TRUE(DecodeOrdersAnswer(CallOrders(settings_, client_).text, orders));
  EXPECT_EQ(orders.code, 200u);
  EXPECT_FALSE(orders.data.empty());
  EXPECT_EQ(orders.vip.status, 1u);

  ApiEnvelope refused;
  // Without an openid the store refuses startdl, yet still answers with an envelope that decodes,
  // whose code is not 200.
  client_.openid.clear();
  EXPECT_TRUE(
      DecodeJsonText(CallStartDownload(settings_, client_, kDemoFilesOrderSn).text, refused));
  EXPECT_NE(refused.code, 200u);
}

TEST_F(ApiCallsTest, TransportFailuresGiveStatusZeroAndNoBody) {
  // A dropped connection.
  store_->DropNext("orders", 1);
  ApiResponse response = CallOrders(settings_, client_);
  EXPECT_EQ(response.status, 0);
  EXPECT_EQ(response.text, "");

  // A certificate from a CA the client does not trust: a private CA that did
  // not sign it, or the system's store alone.
  for (const std::string& caFile : {std::string(LANTERNA_SERVICE_TESTDATA "/unrelated_ca.pem"),
                                    std::string(), std::string("/nonexistent/ca.pem")}) {
    // An unreadable path gives the same result as no file: TrustBundleWith returns nothing and the
    // call falls back to the system store, which does not trust the demo certificate.
    Settings untrusted = settings_;
    untrusted.caFile = caFile;
    response = CallInit(untrusted, client_);
    EXPECT_EQ(response.status, 0) << caFile;
    EXPECT_EQ(response.text, "") << caFile;
  }

  // The same server under an address its certificate does not name (the
  // IPv4-mapped IPv6 form of 127.0.0.1).
  Settings otherName = settings_;
  otherName.apiHost = "https://[::ffff:127.0.0.1]:" + std::to_string(store_->Port());
  EXPECT_EQ(CallInit(otherName, client_).status, 0);

  // Plain http is refused.
  Settings plain = settings_;
  plain.apiHost = "http://127.0.0.1:" + std::to_string(store_->Port());
  // The handle allows only the https protocol, so libcurl refuses this address and the call gives
  // status 0.
  EXPECT_EQ(CallInit(plain, client_).status, 0);

  // Afterwards the next call goes through again.
  EXPECT_EQ(CallInit(settings_, client_).status, 200);
}

TEST_F(ApiCallsTest, AnswersOutsideTheUsableRangeArriveAsTheyAre) {
  // FailNext makes the store answer isvip once with the given status; the status passes through
  // unchanged and only IsUsable judges it.
  store_->FailNext("isvip", 1, 503);
  const ApiResponse refused = CallIsVip(settings_, client_);
  EXPECT_EQ(refused.status, 503);
  EXPECT_FALSE(IsUsable(refused));

  store_->FailNext("isvip", 1, 206);
  const ApiResponse partial = CallIsVip(settings_, client_);
  EXPECT_EQ(partial.status, 206);
  // 206 still lies inside the usable range, as long as the body holds at least 11 bytes.
  EXPECT_TRUE(IsUsable(partial));
}

TEST_F(ApiCallsTest, CallsRunSideBySideOnAnyThread) {
  client_.openid = kDemoMemberOpenid;
  std::vector<std::future<ApiResponse>> calls;
  for (int i = 0; i < 4; ++i) {
    // The four concurrent calls only read settings_ and client_, and each builds its own curl
    // handle, so they need no locking.
    calls.push_back(std::async(std::launch::async, [&] { return CallIsVip(settings_, client_); }));
  }
  for (auto& call : calls)
    EXPECT_EQ(call.get().status, 200);
}

TEST(ApiResponseTest, UsableMeansStatus200To206AndElevenBytes) {
  struct Case {
    int32_t status;
    size_t size;
    bool usable;
  } cases[] = {
      {200, 11, true},   {206, 11, true}, {200, 10, false}, {206, 10, false},  {207, 100, false},
      {199, 100, false}, {0, 0, false},   {204, 500, true}, {404, 100, false},
  };
  // The boundaries: 10 bytes fails where 11 passes, 199 and 207 fall just outside the range, and
  // status 0 with no body is never usable.
  for (const auto& c : cases) {
    EXPECT_EQ(IsUsable(ApiResponse{c.status, std::string(c.size, 'x')}), c.usable)
        << c.status << " " << c.size;
  }
}

TEST(ApiAddressTest, JoinsHostPathAndQuery) {
  Settings settings;
  settings.apiHost = "https://api.example:8443/";
  // The host's trailing "/" is dropped before the path is appended, and the query pairs follow "?"
  // in their given order.
  EXPECT_EQ(ApiAddress(settings, "/game/v3/init", {{"version", "1"}, {"_time", "2"}}),
            "https://api.example:8443/game/v3/init?version=1&_time=2");
  // With no query pairs no "?" is added.
  EXPECT_EQ(ApiAddress(settings, "/game/v3/init", {}), "https://api.example:8443/game/v3/init");
}

TEST(FrameTest, TimeIsTakenWhenTheCallIsFramed) {
  ClientInfo client;
  // A fixed time point makes "_time" predictable; the expected version "0" comes from a
  // default-built ClientInfo.
  const auto at = std::chrono::system_clock::time_point(std::chrono::milliseconds(1765862553123));
  EXPECT_EQ(FrameInit(client, at).query, (ParamList{{"version", "0"}, {"_time", "1765862553123"}}));
  // startdl keeps only "_time" in its query.
  EXPECT_EQ(FrameStartDownload(client, "SN", at).query, (ParamList{{"_time", "1765862553123"}}));
}

}  // namespace
}  // namespace lanterna
