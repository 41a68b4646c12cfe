/*
 * Tests decoding of the orders answer into OrderList. The test-data fixture must match a list
 * built by hand. A second decode into the same list merges into it rather than starting over. Type
 * faults name their full path. The in-place orders path must handle empty, broken and deeply
 * nested text.
 */
#include "client/service/order_list.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "client/service/json_text.h"
#include "client/service/testing_errors.h"

namespace lanterna {
namespace {

using testing::ErrorOf;

std::string ReadTestData(const std::string& name) {
  // Binary mode reads the fixture's bytes exactly as stored; a file that cannot be opened yields
  // an empty string.
  std::ifstream in(std::string(LANTERNA_SERVICE_TESTDATA) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

OrderList Decoded(const std::string& text) {
  OrderList list;
  // A false return, meaning no member was present, fails the calling test, but the list is still
  // returned.
  EXPECT_TRUE(DecodeJsonText(text, list));
  return list;
}

// The fixture's records as they must decode, key by key: each member is read
// from its own name.
OrderList FixtureOrders() {
  OrderList list;
  list.code = 200;
  list.message = "成功";
  OrderRecord first;
  first.id = 101;
  first.title = "星之旅人 豪华版";
  first.pay_at = "2026-11-02 20:14:09";
  first.type = 1;
  first.order_sn = "LT202611020001";
  first.status = 2;
  first.payby = "alipay";
  first.price = 68.5f;
  first.create_at = "2026-11-02 20:13:40";
  // position is set by the chooser, not by the answer.
  first.files = {{0, 1, "本体", "https://files.example/lt/1.zip", "star.zip", ""},
                 {0, 2, "网盘", "https://pan.example/s/abc", "", "x7k2"}};
  // The members the second order leaves out stay at their zero or empty defaults, and it has no
  // files.
  OrderRecord second;
  second.id = 102;
  second.title = "Rain Garden";
  second.type = 2;
  second.order_sn = "LT202611050002";
  second.status = 1;
  second.payby = "wechat";
  second.create_at = "2026-11-05 09:00:00";
  list.data = {first, second};
  // The values follow MemberInfo's field order: status, name, type, dltotal, total, expire_at.
  list.vip = {1, "年度会员", 3, 12, 100, "2027-11-02"};
  return list;
}

TEST(OrderListTest, DecodesAFullOrdersAnswer) {
  OrderList list;
  // The fixture takes the same path as the client's own answer: UTF-8 to ANSI conversion, then the
  // in-place parse in its own copy.
  ASSERT_TRUE(DecodeOrdersAnswer(ReadTestData("orders_answer.json"), list));
  EXPECT_EQ(list, FixtureOrders());
}

TEST(OrderListTest, ListsFollowTheNewAnswerAndKeepWhatItLacks) {
  OrderList list = Decoded(ReadTestData("orders_answer.json"));
  // These copies are taken first because the following decodes reuse the same list.
  const MemberInfo vip = list.vip;
  const auto firstFiles = list.data[0].files;

  // Fewer orders: the surplus goes; orders without "files" keep the files of
  // the order that stood at their place; no "vip" and "vip":{} keep the membership.
  EXPECT_TRUE(DecodeJsonText(R"({"code":200,"data":[{"id":7,"title":"new"}],"vip":{}})", list));
  ASSERT_EQ(list.data.size(), 1u);
  EXPECT_EQ(list.data[0].id, 7u);
  EXPECT_EQ(list.data[0].title, "new");
  // order_sn is absent from the new answer, so the first order keeps the value it had before.
  EXPECT_EQ(list.data[0].order_sn, "LT202611020001");
  EXPECT_EQ(list.data[0].files, firstFiles);
  EXPECT_EQ(list.vip, vip);
  // message is absent as well, so the earlier message stays.
  EXPECT_EQ(list.message, "成功");

  // More orders: new entries start zero-filled.
  EXPECT_TRUE(DecodeJsonText(R"({"data":[{},{"id":8}]})", list));
  ASSERT_EQ(list.data.size(), 2u);
  // An empty object leaves the order already at that place untouched.
  EXPECT_EQ(list.data[0].id, 7u);
  OrderRecord fresh;
  fresh.id = 8;
  // The appended entry starts zero-filled, so it differs from a default record only in id.
  EXPECT_EQ(list.data[1], fresh);

  // A missing "data" keeps the list, "data": null empties it.
  EXPECT_TRUE(DecodeJsonText(R"({"code":200})", list));
  EXPECT_EQ(list.data.size(), 2u);
  // A null data value empties the list instead of raising a type error.
  EXPECT_TRUE(DecodeJsonText(R"({"code":200,"data":null})", list));
  EXPECT_TRUE(list.data.empty());
  EXPECT_EQ(list.vip, vip);
}

TEST(OrderListTest, WrongTypesNameTheirPath) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"data":[{"price":"9.9"}]})", "not number. (path:data[0].price)"},
      {R"({"data":[{},5]})", "not object. (path:data[1])"},
      {R"({"data":{}})", "not array. (path:data)"},
      {R"({"data":[{"files":[{"file_type":1.5}]}]})",
       "not integer. (path:data[0].files[0].file_type)"},
      {R"({"data":[],"vip":{"expire_at":0}})", "not string. (path:vip.expire_at)"},
      {R"({"vip":"gold"})", "not object. (path:vip)"},
  };
  for (const auto& c : cases) {
    OrderList list;
    // Each case gets a fresh list, so every error comes from its own text alone.
    EXPECT_EQ(ErrorOf([&] { (void)DecodeJsonText(c.text, list); }), c.error) << c.text;
  }
}

TEST(OrderListTest, AnEmptyAnswerDecodesNothing) {
  OrderList list = Decoded(R"({"code":200,"data":[{"id":1}]})");
  // An empty text converts to empty and returns false before any parse, so the earlier order
  // stays.
  EXPECT_FALSE(DecodeOrdersAnswer("", list));
  EXPECT_EQ(list.data.size(), 1u);
  // The truncated text fails the in-place parse, so it is parsed again by ParseJsonText, which
  // raises this message.
  EXPECT_EQ(ErrorOf([&] { (void)DecodeOrdersAnswer("{\"code\":200", list); }),
            "Parse json fail. err=Missing a comma or '}' after an object member.. offset=");
}

TEST(OrderListTest, DeeplyNestedAnswersStillDecode) {
  OrderList list;
  const std::string nested = std::string(300, '[') + std::string(300, ']');
  // Three hundred levels nest too deeply for the in-place parse, so this answer goes through
  // ParseJsonText and must still decode.
  EXPECT_TRUE(
      DecodeOrdersAnswer(R"({"code":200,"extra":)" + nested + R"(,"data":[{"id":4}]})", list));
  EXPECT_EQ(list.code, 200u);
  ASSERT_EQ(list.data.size(), 1u);
  EXPECT_EQ(list.data[0].id, 4u);
}

TEST(OrderListTest, ASingleOrderDecodesOnItsOwn) {
  OrderRecord order;
  // An OrderRecord decodes from its own root, with no list around it.
  EXPECT_TRUE(
      DecodeJsonText(R"({"id":5,"order_sn":"SN5","files":[{"name":"a","url":"u"}]})", order));
  EXPECT_EQ(order.order_sn, "SN5");
  ASSERT_EQ(order.files.size(), 1u);
  EXPECT_EQ(order.files[0].url, "u");
  OrderFile file;
  // An empty object has no member, so Decode returns false.
  EXPECT_FALSE(DecodeJsonText("{}", file));
  EXPECT_TRUE(DecodeJsonText(R"({"file":"a.zip"})", file));
  EXPECT_EQ(file.file, "a.zip");
}

}  // namespace
}  // namespace lanterna
