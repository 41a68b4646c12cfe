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
  std::ifstream in(std::string(LANTERNA_SERVICE_TESTDATA) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

OrderList Decoded(const std::string& text) {
  OrderList list;
  DecodeJsonText(text, list);
  return list;
}

TEST(OrderListTest, DecodesAFullOrdersAnswer) {
  OrderList list;
  ASSERT_TRUE(DecodeOrdersAnswer(ReadTestData("orders_answer.json"), list));
  EXPECT_EQ(list.code, 200u);
  EXPECT_EQ(list.message, "成功");
  ASSERT_EQ(list.data.size(), 2u);
  const OrderRecord& first = list.data[0];
  EXPECT_EQ(first.id, 101u);
  EXPECT_EQ(first.title, "星之旅人 豪华版");
  EXPECT_EQ(first.order_sn, "LT202611020001");
  EXPECT_EQ(first.status, 2u);
  EXPECT_FLOAT_EQ(first.price, 68.5f);
  ASSERT_EQ(first.files.size(), 2u);
  EXPECT_EQ(first.files[1].actCode, "x7k2");
  EXPECT_EQ(first.files[1].position, 0u);  // set by the chooser, not the answer
  EXPECT_TRUE(list.data[1].files.empty());
  EXPECT_EQ(list.vip.name, "年度会员");
  EXPECT_EQ(list.vip.total, 100u);
}

TEST(OrderListTest, ListsFollowTheNewAnswerAndKeepWhatItLacks) {
  OrderList list = Decoded(ReadTestData("orders_answer.json"));
  const MemberInfo vip = list.vip;
  const auto firstFiles = list.data[0].files;

  // Fewer orders: the surplus goes; orders without "files" keep the files of
  // the order that stood at their place; no "vip" and "vip":{} keep the membership.
  DecodeJsonText(R"({"code":200,"data":[{"id":7,"title":"new"}],"vip":{}})", list);
  ASSERT_EQ(list.data.size(), 1u);
  EXPECT_EQ(list.data[0].id, 7u);
  EXPECT_EQ(list.data[0].title, "new");
  EXPECT_EQ(list.data[0].order_sn, "LT202611020001");
  EXPECT_EQ(list.data[0].files, firstFiles);
  EXPECT_EQ(list.vip, vip);
  EXPECT_EQ(list.message, "成功");

  // More orders: new entries start zero-filled.
  DecodeJsonText(R"({"data":[{},{"id":8}]})", list);
  ASSERT_EQ(list.data.size(), 2u);
  EXPECT_EQ(list.data[0].id, 7u);
  OrderRecord fresh;
  fresh.id = 8;
  EXPECT_EQ(list.data[1], fresh);

  // A missing "data" keeps the list, "data": null empties it.
  DecodeJsonText(R"({"code":200})", list);
  EXPECT_EQ(list.data.size(), 2u);
  DecodeJsonText(R"({"code":200,"data":null})", list);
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
    EXPECT_EQ(ErrorOf([&] { DecodeJsonText(c.text, list); }), c.error) << c.text;
  }
}

TEST(OrderListTest, AnEmptyAnswerDecodesNothing) {
  OrderList list = Decoded(R"({"code":200,"data":[{"id":1}]})");
  EXPECT_FALSE(DecodeOrdersAnswer("", list));
  EXPECT_EQ(list.data.size(), 1u);
  EXPECT_EQ(ErrorOf([&] { DecodeOrdersAnswer("{\"code\":200", list); }),
            "Parse json fail. err=Missing a comma or '}' after an object member.. offset=");
}

TEST(OrderListTest, DeeplyNestedAnswersStillDecode) {
  OrderList list;
  const std::string nested = std::string(300, '[') + std::string(300, ']');
  EXPECT_TRUE(
      DecodeOrdersAnswer(R"({"code":200,"extra":)" + nested + R"(,"data":[{"id":4}]})", list));
  EXPECT_EQ(list.code, 200u);
  ASSERT_EQ(list.data.size(), 1u);
  EXPECT_EQ(list.data[0].id, 4u);
}

TEST(OrderListTest, ASingleOrderDecodesOnItsOwn) {
  OrderRecord order;
  DecodeJsonText(R"({"id":5,"order_sn":"SN5","files":[{"name":"a","url":"u"}]})", order);
  EXPECT_EQ(order.order_sn, "SN5");
  ASSERT_EQ(order.files.size(), 1u);
  EXPECT_EQ(order.files[0].url, "u");
  OrderFile file;
  EXPECT_FALSE(DecodeJsonText("{}", file));
  EXPECT_TRUE(DecodeJsonText(R"({"file":"a.zip"})", file));
  EXPECT_EQ(file.file, "a.zip");
}

}  // namespace
}  // namespace lanterna
