// The JSON service as the client meets it: framed POSTs over HTTPS to the real
// store, answers checked against the records the client decodes.
#include <fstream>
#include <iterator>
#include <set>

#include "store/store_test_support.h"

namespace lanterna {
namespace {

using StoreApiTest = StoreSuite;

// Builds the form most endpoints take: the fixed channel and test device plus the given openid. An
// empty openid still sends "openid=" with no value, which the tests use as the signed-out case.
std::string Form(const std::string& openid) {
  return std::string("channel=main&hwid=") + kTestHwid + "&openid=" + openid;
}

// Reads a string member without the assertions rapidjson makes, so a missing or non-string field
// shows up as "<missing>" in the failed comparison.
std::string Text(const rapidjson::Value& v, const char* key) {
  return v.HasMember(key) && v[key].IsString() ? v[key].GetString() : "<missing>";
}

// The HTTP status and the JSON "code" are checked separately, because the client reads both. Each
// client flag must be a real JSON bool, not a number.
TEST_F(StoreApiTest, InitAnswersTheConfiguration) {
  const HttpsAnswer answer = Post("init", std::string("channel=main&hwid=") + kTestHwid);
  ASSERT_EQ(answer.status, 200) << answer.body;
  const auto doc = Json(answer);
  EXPECT_EQ(doc["code"].GetInt(), 200);
  EXPECT_TRUE(doc["message"].IsString());
  const auto& data = doc["data"];
  for (const char* flag : {"wxpay", "alipay", "force", "noclose", "autorun", "desktop"}) {
    EXPECT_TRUE(data[flag].IsBool()) << flag;
  }
  EXPECT_FALSE(data["force"].GetBool());
  EXPECT_TRUE(data["payment"].IsInt());
  // The advice address is built from the store's own base URL, so the check holds for whatever
  // port the store is on.
  EXPECT_EQ(Text(data, "advice"), store_->BaseUrl() + "/online/");
}

// A demo never asks a newcomer's client for an autostart or desktop entry; a test
// switch turns them on, and a reset off again.
TEST_F(StoreApiTest, InitAsksForNoDesktopEntriesUnlessSwitched) {
  const std::string form = std::string("channel=main&hwid=") + kTestHwid;
  struct Case {
    bool autorun, desktop;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  auto doc = Json(Post("init", form));
  EXPECT_FALSE(doc["data"]["autorun"].GetBool());
  EXPECT_FALSE(doc["data"]["desktop"].GetBool());
  for (const Case& c : cases) {
    store_->SetDesktopEntries(c.autorun, c.desktop);
    doc = Json(Post("init", form));
    EXPECT_EQ(doc["data"]["autorun"].GetBool(), c.autorun);
    EXPECT_EQ(doc["data"]["desktop"].GetBool(), c.desktop);
  }
  store_->Reset();
  doc = Json(Post("init", form));
  EXPECT_FALSE(doc["data"]["autorun"].GetBool());
  EXPECT_FALSE(doc["data"]["desktop"].GetBool());
}

TEST_F(StoreApiTest, InitRefusesAMissingDeviceAndBlocksAMarkedOne) {
  // A missing hwid and an empty one are refused alike with 400.
  EXPECT_EQ(CodeOf(Post("init", "channel=main")), 400);
  EXPECT_EQ(CodeOf(Post("init", "channel=main&hwid=")), 400);

  // A device other than kTestHwid is marked, so the other tests' device is never forced.
  const std::string blocked = "ffffffffffffffffffffffffffffffff";
  store_->SetForce(blocked, true);
  auto doc = Json(Post("init", "channel=main&hwid=" + blocked));
  // A blocked device is still answered with code 200; the block reaches the client only as the
  // force flag in data.
  EXPECT_EQ(doc["code"].GetInt(), 200);
  EXPECT_TRUE(doc["data"]["force"].GetBool());
  store_->SetForce(blocked, false);
  doc = Json(Post("init", "channel=main&hwid=" + blocked));
  EXPECT_FALSE(doc["data"]["force"].GetBool());
}

TEST_F(StoreApiTest, OrdersOfTheDemoMemberCarryFilesAndMembership) {
  const HttpsAnswer answer = Post("orders", Form(kDemoMemberOpenid));
  ASSERT_EQ(answer.status, 200);
  const auto doc = Json(answer);
  ASSERT_EQ(doc["code"].GetInt(), 200);
  // The membership sits at the top level, beside "data", not inside it.
  const auto& vip = doc["vip"];
  EXPECT_EQ(vip["status"].GetInt(), 1);
  for (const char* key : {"name", "expire_at"})
    EXPECT_TRUE(vip[key].IsString()) << key;
  for (const char* key : {"type", "dltotal", "total"})
    EXPECT_TRUE(vip[key].IsInt()) << key;

  std::set<std::string> sns;
  bool sawShare = false;
  bool sawDownload = false;
  for (const auto& order : doc["data"].GetArray()) {
    sns.insert(Text(order, "order_sn"));
    EXPECT_TRUE(order["id"].IsUint());
    EXPECT_TRUE(order["price"].IsNumber());
    for (const char* key : {"title", "pay_at", "payby", "create_at"}) {
      EXPECT_TRUE(order[key].IsString()) << key;
    }
    for (const auto& file : order["files"].GetArray()) {
      const std::string url = Text(file, "url");
      // rfind with position 0 tests for a prefix: every file URL must point back into this store.
      EXPECT_EQ(url.rfind(store_->BaseUrl() + "/", 0), 0u) << url;
      // file_type 1 is a share link that must carry an activation code and is fetched with GET.
      // Any other type is a direct download whose URL must equal FileUrl for the order and file
      // name, and it is probed with HEAD so the file itself is not transferred.
      if (file["file_type"].GetInt() == 1) {
        sawShare = true;
        EXPECT_FALSE(Text(file, "actCode").empty());
        EXPECT_EQ(Get(url).status, 200) << url;
      } else {
        sawDownload = true;
        EXPECT_EQ(url, store_->FileUrl(Text(order, "order_sn"), Text(file, "file")));
        EXPECT_EQ(Get(url, {}, "HEAD").status, 200) << url;
      }
    }
  }
  // Both kinds must turn up at least once across all orders.
  EXPECT_TRUE(sawShare);
  EXPECT_TRUE(sawDownload);
  // Comparing sets ignores the order of the list but demands exactly these four serial numbers.
  EXPECT_EQ(sns, (std::set<std::string>{kDemoFilesOrderSn, kDemoNetDiskOrderSn, kDemoUnpaidOrderSn,
                                        "LT20261020120005005"}));
}

// Three cases: no openid gives an empty list and no "vip" key; a known account without orders
// gives membership status 0; an unknown openid gets 401.
TEST_F(StoreApiTest, OrdersWithoutSignInAreEmptyAndUnknownAccountsAreRefused) {
  auto doc = Json(Post("orders", Form("")));
  EXPECT_EQ(doc["code"].GetInt(), 200);
  EXPECT_EQ(doc["data"].Size(), 0u);
  EXPECT_FALSE(doc.HasMember("vip"));  // nothing to replace the client's membership with

  doc = Json(Post("orders", Form(kDemoEmptyOpenid)));
  EXPECT_EQ(doc["code"].GetInt(), 200);
  EXPECT_EQ(doc["data"].Size(), 0u);
  EXPECT_EQ(doc["vip"]["status"].GetInt(), 0);

  EXPECT_EQ(CodeOf(Post("orders", Form("oNoSuchAccount"))), 401);
}

TEST_F(StoreApiTest, IsVipAnswersTheMembershipOrRefuses) {
  auto doc = Json(Post("isvip", Form(kDemoMemberOpenid)));
  EXPECT_EQ(doc["code"].GetInt(), 200);
  EXPECT_EQ(doc["data"]["status"].GetInt(), 1);
  EXPECT_EQ(Text(doc["data"], "name"), "年度会员");
  EXPECT_EQ(CodeOf(Post("isvip", Form(kDemoBasicOpenid))), 200);
  // Unlike orders, isvip refuses an empty openid with 401.
  EXPECT_EQ(CodeOf(Post("isvip", Form(""))), 401);
  EXPECT_EQ(CodeOf(Post("isvip", Form("oNoSuchAccount"))), 401);
}

TEST_F(StoreApiTest, StartDlChecksAccountOrderAndPayment) {
  struct Case {
    std::string openid;
    std::string order;
    int code;
  };
  // A foreign order and one that does not exist both answer 404, so the two cannot be told apart.
  const Case cases[] = {
      {kDemoMemberOpenid, kDemoFilesOrderSn, 200},
      {kDemoMemberOpenid, kDemoUnpaidOrderSn, 403},
      {kDemoMemberOpenid, kDemoBasicOrderSn, 404},  // someone else's order
      {kDemoMemberOpenid, "LT00000000000000000", 404},
      {kDemoMemberOpenid, "", 400},
      {"", kDemoFilesOrderSn, 401},
      {"oNoSuchAccount", kDemoFilesOrderSn, 401},
  };
  for (const auto& c : cases) {
    // The client's startdl framing: only "_time" in the query, the rest in the form.
    const HttpsAnswer answer =
        Post("startdl",
             std::string("channel=main&hwid=") + kTestHwid + "&order=" + c.order +
                 "&openid=" + c.openid + "&version=20261216093000",
             "_time=1765877400000");
    // The HTTP status stays 200 even for refusals; the outcome is only in the JSON code, and every
    // body, refusal or not, is at least 11 bytes long.
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(CodeOf(answer), c.code) << c.openid << " " << c.order << ": " << answer.body;
    EXPECT_GE(answer.body.size(), 11u);
  }
  // The started download counts against the membership.
  const auto before = Json(Post("isvip", Form(kDemoMemberOpenid)))["data"]["dltotal"].GetInt();
  Post("startdl", "order=" + std::string(kDemoNetDiskOrderSn) + "&openid=" + kDemoMemberOpenid, "");
  EXPECT_EQ(Json(Post("isvip", Form(kDemoMemberOpenid)))["data"]["dltotal"].GetInt(), before + 1);
}

TEST_F(StoreApiTest, CatalogueHasGamesAndPlans) {
  const auto doc = Json(Post("store", ""));
  ASSERT_EQ(doc["code"].GetInt(), 200);
  const auto& items = doc["data"]["items"];
  // Twelve catalogue items are expected. A first byte above 0x7f means the name starts with a
  // multi-byte UTF-8 character, and the space separates the two titles.
  ASSERT_EQ(items.Size(), 12u);
  for (const auto& item : items.GetArray()) {
    const std::string name = Text(item, "name");
    // A Chinese title followed by the English one.
    EXPECT_GT(static_cast<unsigned char>(name[0]), 0x7f) << name;
    EXPECT_NE(name.find(' '), std::string::npos) << name;
    EXPECT_GT(item["price"].GetDouble(), 0);
    EXPECT_TRUE(item["meta"].IsArray());
    EXPECT_TRUE(item["tags"].IsArray());
    EXPECT_NE(Text(item, "size").find("GB"), std::string::npos);
  }
  // Only the first item's icon is fetched, as a sample of the icon links.
  EXPECT_EQ(Get(Text(items[0], "icon")).status, 200);
  EXPECT_EQ(doc["data"]["vips"].Size(), 4u);
  // Signed out, "advanced" carries status 0; with the member's openid it turns to 1.
  EXPECT_EQ(doc["data"]["advanced"]["status"].GetInt(), 0);
  // Signed in, the catalogue carries the membership.
  const auto member = Json(Post("store", "openid=" + std::string(kDemoMemberOpenid)));
  EXPECT_EQ(member["data"]["advanced"]["status"].GetInt(), 1);
}

TEST_F(StoreApiTest, LoginAnswersALoginResult) {
  auto doc = Json(Post("login", "account=demo-member&password=lantern-demo"));
  ASSERT_EQ(doc["code"].GetInt(), 200);
  EXPECT_EQ(Text(doc["data"], "openid"), kDemoMemberOpenid);
  EXPECT_EQ(doc["data"]["advanced"]["status"].GetInt(), 1);
  // A wrong password and an unknown account are answered the same way, 403; a missing password is
  // a malformed request, 400.
  EXPECT_EQ(CodeOf(Post("login", "account=demo-member&password=wrong")), 403);
  EXPECT_EQ(CodeOf(Post("login", "account=nobody&password=lantern-demo")), 403);
  EXPECT_EQ(CodeOf(Post("login", "account=demo-member")), 400);
}

TEST_F(StoreApiTest, BadRequestsGetClearErrorsAndTheStoreKeepsRunning) {
  struct Case {
    const char* what;
    HttpsAnswer answer;
    long status;
    const char* text;
  };
  // The GET is built by hand because Post only sends POST requests.
  HttpsCall get;
  get.url = store_->ApiUrl("orders");
  get.caFile = store_->CaFile();
  // Each request runs as the array is initialized, in order, before any expectation is checked.
  const Case cases[] = {
      {"broken escape in the form", Post("orders", "openid=%zz&hwid=1"), 400, "malformed form"},
      {"truncated escape", Post("init", "hwid=abc%4"), 400, "malformed form"},
      {"broken escape in the query", Post("init", "hwid=1", "_time=%"), 400, "malformed query"},
      {"unknown endpoint", Post("nosuch", "hwid=1"), 404, "unknown endpoint"},
      {"GET on a POST endpoint", get.Run(), 405, "use POST"},
  };
  // For each error, the HTTP status, the JSON code and a readable message in the body must agree.
  for (const auto& c : cases) {
    EXPECT_EQ(c.answer.status, c.status) << c.what;
    EXPECT_NE(c.answer.body.find(c.text), std::string::npos) << c.what << ": " << c.answer.body;
    EXPECT_EQ(CodeOf(c.answer), c.status) << c.what;
  }
  // A normal request after all the errors shows that the store still answers.
  EXPECT_EQ(CodeOf(Post("orders", Form(kDemoMemberOpenid))), 200);
}

TEST_F(StoreApiTest, LogsNameTheEndpointButNeverAWholeIdentifier) {
  Post("orders", Form(kDemoMemberOpenid));
  Post("init", std::string("channel=main&hwid=") + kTestHwid);
  const std::string log = store_->Output();
  EXPECT_NE(log.find("POST /game/v3/orders -> 200"), std::string::npos) << log;
  // Only whole identifiers are searched for, so a shortened form in the log still passes.
  EXPECT_EQ(log.find(kDemoMemberOpenid), std::string::npos);
  EXPECT_EQ(log.find(kTestHwid), std::string::npos);
}

TEST_F(StoreApiTest, DevicesAndDownloadsSurviveARestart) {
  // A download is started first, so that there is a download count to carry across the restart.
  Post("startdl", "order=" + std::string(kDemoFilesOrderSn) + "&openid=" + kDemoMemberOpenid, "");
  const int before = Json(Post("isvip", Form(kDemoMemberOpenid)))["data"]["dltotal"].GetInt();
  // The lambda closes its stream before Restart; the CA is kept as raw bytes so it can be compared
  // byte for byte afterwards.
  const std::string ca = [] {
    std::ifstream in(store_->CaFile());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  store_->Restart();
  // The download count must come through the restart unchanged.
  EXPECT_EQ(Json(Post("isvip", Form(kDemoMemberOpenid)))["data"]["dltotal"].GetInt(), before);
  std::ifstream in(store_->CaFile());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), ca);  // the CA is reused
}

}  // namespace
}  // namespace lanterna
