// The demo payment: what it refuses, what a paid order looks like afterwards in
// the orders, the membership and the file host. The suite has a store of its own,
// since paying changes the accounts.
#include "store/store_test_support.h"

namespace lanterna {
namespace {

using StorePayTest = StoreSuite;

std::string Text(const rapidjson::Value& v, const char* key) {
  return v.HasMember(key) && v[key].IsString() ? v[key].GetString() : "<missing>";
}

std::string Account(const char* openid) {
  return std::string("channel=main&hwid=") + kTestHwid + "&openid=" + openid;
}

// The account's order with this number from the orders call; null when absent.
const rapidjson::Value* FindOrder(const rapidjson::Document& orders, const std::string& sn) {
  for (const auto& order : orders["data"].GetArray()) {
    if (Text(order, "order_sn") == sn)
      return &order;
  }
  return nullptr;
}

TEST_F(StorePayTest, RefusesCallersThatAreNotSignedInAndUnusableRequests) {
  const std::string basic = std::string("openid=") + kDemoBasicOpenid;
  struct Case {
    const char* what;
    std::string form;
    int code;
  } cases[] = {
      {"no account", "type=1&id=1", 401},
      {"empty account", "openid=&type=1&id=1", 401},
      {"unknown account", "openid=nobody&type=1&id=1", 401},
      {"unknown game", basic + "&type=1&id=9999", 404},
      {"unknown plan", basic + "&type=2&id=99", 404},
      {"unknown order", basic + "&order=LT00000000000000999", 404},
      {"neither order nor item", basic, 400},
      {"unknown kind of item", basic + "&type=3&id=1", 400},
      {"id not a number", basic + "&type=1&id=1x", 400},
      {"negative id", basic + "&type=1&id=-1", 400},
      {"unknown payment", basic + "&type=1&id=1&payby=paypal", 400},
  };
  const size_t before = Json(Post("orders", Account(kDemoBasicOpenid)))["data"].Size();
  for (const Case& c : cases)
    EXPECT_EQ(CodeOf(Post("pay", c.form)), c.code) << c.what;
  // Nothing was bought.
  EXPECT_EQ(Json(Post("orders", Account(kDemoBasicOpenid)))["data"].Size(), before);
}

TEST_F(StorePayTest, BuyingAGameMakesAPaidOrderWithAFileAndOnlyOnce) {
  const std::string form = std::string("openid=") + kDemoBasicOpenid + "&type=1&id=1&payby=wxpay";
  const auto doc = Json(Post("pay", form));
  ASSERT_EQ(doc["code"].GetInt(), 200) << Text(doc, "message");
  EXPECT_NE(Text(doc, "message").find("演示"), std::string::npos);  // says no money moved
  const auto& order = doc["data"]["order"];
  const std::string sn = Text(order, "order_sn");
  EXPECT_EQ(Text(order, "title"), "星海远征 Starsea Expedition");
  EXPECT_EQ(order["status"].GetInt(), 1);
  EXPECT_EQ(order["type"].GetInt(), 1);
  EXPECT_EQ(Text(order, "payby"), "wxpay");
  EXPECT_DOUBLE_EQ(order["price"].GetDouble(), 88.0);
  EXPECT_FALSE(Text(order, "pay_at").empty());
  ASSERT_EQ(order["files"].Size(), 1u);
  EXPECT_EQ(Text(order["files"][0], "file"), "StarseaExpedition-setup.bin");
  EXPECT_EQ(Get(Text(order["files"][0], "url"), {}, "HEAD").status, 200);

  const auto orders = Json(Post("orders", Account(kDemoBasicOpenid)));
  const rapidjson::Value* listed = FindOrder(orders, sn);
  ASSERT_NE(listed, nullptr) << sn;
  EXPECT_EQ((*listed)["status"].GetInt(), 1);
  EXPECT_EQ(CodeOf(Post("startdl", "order=" + sn + "&openid=" + kDemoBasicOpenid)), 200);

  // The same game again: refused, no second order.
  EXPECT_EQ(CodeOf(Post("pay", form)), 409);
  EXPECT_EQ(Json(Post("orders", Account(kDemoBasicOpenid)))["data"].Size(), orders["data"].Size());
}

TEST_F(StorePayTest, BuyingAPlanMakesTheAccountAMember) {
  ASSERT_EQ(Json(Post("isvip", Account(kDemoEmptyOpenid)))["data"]["status"].GetInt(), 0);
  const auto doc = Json(Post("pay", std::string("openid=") + kDemoEmptyOpenid + "&type=2&id=3"));
  ASSERT_EQ(doc["code"].GetInt(), 200) << Text(doc, "message");
  EXPECT_EQ(doc["data"]["order"]["type"].GetInt(), 2);
  EXPECT_EQ(Text(doc["data"]["order"], "title"), "年度会员");
  const auto isvip = Json(Post("isvip", Account(kDemoEmptyOpenid)));
  const rapidjson::Value& member = isvip["data"];
  EXPECT_EQ(member["status"].GetInt(), 1);
  EXPECT_EQ(member["type"].GetInt(), 3);
  EXPECT_EQ(Text(member, "name"), "年度会员");
  EXPECT_GT(Text(member, "expire_at"), std::string("2026"));
  EXPECT_EQ(Text(doc["data"]["advanced"], "expire_at"), Text(member, "expire_at"));
  // A second plan is a second order and extends the membership.
  const auto again = Json(Post("pay", std::string("openid=") + kDemoEmptyOpenid + "&type=2&id=1"));
  ASSERT_EQ(again["code"].GetInt(), 200);
  EXPECT_GT(Text(again["data"]["advanced"], "expire_at"), Text(member, "expire_at"));
}

TEST_F(StorePayTest, AnUnpaidOrderIsPaidByItsOwnerOnce) {
  const std::string sn = kDemoUnpaidOrderSn;
  // Someone else's order is unknown to the caller and stays unpaid.
  EXPECT_EQ(CodeOf(Post("pay", std::string("openid=") + kDemoBasicOpenid + "&order=" + sn)), 404);
  auto orders = Json(Post("orders", Account(kDemoMemberOpenid)));
  ASSERT_NE(FindOrder(orders, sn), nullptr);
  EXPECT_EQ((*FindOrder(orders, sn))["status"].GetInt(), 0);
  EXPECT_EQ(CodeOf(Post("startdl", "order=" + sn + "&openid=" + kDemoMemberOpenid)), 403);

  const auto doc = Json(Post("pay", std::string("openid=") + kDemoMemberOpenid + "&order=" + sn));
  ASSERT_EQ(doc["code"].GetInt(), 200) << Text(doc, "message");
  EXPECT_EQ(Text(doc["data"]["order"], "order_sn"), sn);
  EXPECT_EQ(Text(doc["data"]["order"], "payby"), "alipay");
  orders = Json(Post("orders", Account(kDemoMemberOpenid)));
  const rapidjson::Value& paid = *FindOrder(orders, sn);
  EXPECT_EQ(paid["status"].GetInt(), 1);
  ASSERT_EQ(paid["files"].Size(), 1u);  // the game's installer comes with the payment
  EXPECT_EQ(Get(Text(paid["files"][0], "url"), {}, "HEAD").status, 200);
  EXPECT_EQ(CodeOf(Post("startdl", "order=" + sn + "&openid=" + kDemoMemberOpenid)), 200);

  // Paying twice: refused, and the order keeps its first payment.
  const std::string payAt = Text(paid, "pay_at");
  EXPECT_EQ(CodeOf(Post("pay", std::string("openid=") + kDemoMemberOpenid + "&order=" + sn +
                                   "&payby=wxpay")),
            409);
  orders = Json(Post("orders", Account(kDemoMemberOpenid)));
  EXPECT_EQ(Text(*FindOrder(orders, sn), "payby"), "alipay");
  EXPECT_EQ(Text(*FindOrder(orders, sn), "pay_at"), payAt);
  // Buying the same game from the catalogue now counts as bought.
  EXPECT_EQ(CodeOf(Post("pay", std::string("openid=") + kDemoMemberOpenid + "&type=1&id=3")), 409);
}

}  // namespace
}  // namespace lanterna
