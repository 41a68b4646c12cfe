// The JSON service as the client meets it: framed POSTs over HTTPS to the real
// store, answers checked against the records the client decodes.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "store/testing/demo_store.h"
#include "store/testing/https_call.h"

namespace lanterna {
namespace {

constexpr char kHwid[] = "0123456789abcdef0123456789abcdef";

class StoreApiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { store_ = DemoStore::Start().release(); }
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
  }
  void SetUp() override { store_->Reset(); }

  static HttpsAnswer Post(const std::string& endpoint, const std::string& body,
                          const std::string& query = "version=20261216093000&_time=1765877400000") {
    HttpsCall call;
    call.method = "POST";
    call.url = store_->ApiUrl(endpoint) + (query.empty() ? "" : "?" + query);
    call.caFile = store_->CaFile();
    call.headers = {"User-Agent: Lanterna3", "Content-Type: application/x-www-form-urlencoded"};
    call.body = body;
    return call.Run();
  }

  static rapidjson::Document Json(const HttpsAnswer& answer) {
    rapidjson::Document doc;
    doc.Parse(answer.body.c_str(), answer.body.size());
    EXPECT_FALSE(doc.HasParseError()) << answer.body;
    EXPECT_TRUE(doc.IsObject()) << answer.body;
    return doc;
  }

  static DemoStore* store_;
};

DemoStore* StoreApiTest::store_ = nullptr;

TEST_F(StoreApiTest, InitAnswersTheConfiguration) {
  const HttpsAnswer answer = Post("init", std::string("channel=main&hwid=") + kHwid);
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
  EXPECT_EQ(std::string(data["advice"].GetString()), store_->BaseUrl() + "/online/");
}

}  // namespace
}  // namespace lanterna
