/*
 * Tests how the two apply functions change OrderList::vip and ClientInfo::openid. A membership is
 * replaced only by a successful answer or by a bare membership, while refusals and empty texts
 * leave both fields as they were. Type faults raise JsonError naming the member's path. The test
 * also checks MemberInfo's text form.
 */
#include "client/service/membership.h"

#include <gtest/gtest.h>

#include "client/service/testing_errors.h"

namespace lanterna {
namespace {

using testing::ErrorOf;

// Every member is set to a value other than its default, so any change a call makes shows up as a
// difference.
MemberInfo Gold() {
  MemberInfo info;
  info.status = 1;
  info.name = "gold";
  info.type = 2;
  info.dltotal = 3;
  info.total = 4;
  info.expire_at = "2027-01-01";
  return info;
}

TEST(ApplyMembershipTest, ReplacesTheMembershipOnlyOnSuccess) {
  OrderList orders;
  orders.vip = Gold();
  EXPECT_FALSE(ApplyMembership("", orders));
  // A code other than 200 keeps the old membership, even though data carries a different status.
  EXPECT_TRUE(ApplyMembership(R"({"code":401,"message":"x","data":{"status":9}})", orders));
  EXPECT_EQ(orders.vip, Gold());
  EXPECT_TRUE(ApplyMembership(R"({"code":500,"message":"x"})", orders));
  EXPECT_EQ(orders.vip, Gold());

  EXPECT_TRUE(ApplyMembership(R"({"code":200,"data":{"status":5,"name":"silver"}})", orders));
  MemberInfo expected;
  expected.status = 5;
  expected.name = "silver";
  EXPECT_EQ(orders.vip, expected);  // a whole new record, not merged

  // An empty data object still counts as success and resets every member to zero or empty.
  EXPECT_TRUE(ApplyMembership(R"({"code":200,"message":"","data":{}})", orders));
  EXPECT_EQ(orders.vip, MemberInfo{});
}

TEST(ApplyMembershipTest, BadAnswersRaiseAndChangeNothing) {
  OrderList orders;
  orders.vip = Gold();
  // The type fault raises during the decode, before vip is assigned, so the old membership
  // survives.
  EXPECT_EQ(
      ErrorOf([&] { (void)ApplyMembership(R"({"code":200,"data":{"status":"1"}})", orders); }),
      "not integer. (path:data.status)");
  EXPECT_EQ(ErrorOf([&] { (void)ApplyMembership("not json", orders); }),
            "Parse json fail. err=Invalid value.. offset=ot json");
  EXPECT_EQ(orders.vip, Gold());
}

TEST(ApplyLoginResultTest, TakesEitherAResultOrABareMembership) {
  struct Case {
    std::string text;
    bool result;
    std::string openid;
    MemberInfo vip;
  } cases[] = {
      {"", false, "old", Gold()},
      {R"({"code":200,"data":{"openid":"x"}})", true, "x", MemberInfo{}},
      {R"({"code":200,"message":"","data":{"openid":"y","advanced":{"status":1,"name":"gold",)"
       R"("type":2,"dltotal":3,"total":4,"expire_at":"2027-01-01"}}})",
       true, "y", Gold()},
      {R"({"code":403,"data":{"openid":"x"}})", false, "old", Gold()},
      {R"({"status":7,"name":"bare"})", true, "old",
       [] {
         MemberInfo m;
         m.status = 7;
         m.name = "bare";
         return m;
       }()},
      {R"({"code":200,"message":"no data"})", false, "old", Gold()},
      {R"({"openid":"x"})", false, "old", Gold()},
  };
  // Each case starts from openid "old" and the Gold membership, so a field the call leaves alone
  // compares equal to those values.
  for (const auto& c : cases) {
    ClientInfo client;
    client.openid = "old";
    OrderList orders;
    orders.vip = Gold();
    EXPECT_EQ(ApplyLoginResult(c.text, client, orders), c.result) << c.text;
    EXPECT_EQ(client.openid, c.openid) << c.text;
    EXPECT_EQ(orders.vip, c.vip) << c.text;
  }
}

TEST(ApplyLoginResultTest, ADocumentThatIsNoObjectRaises) {
  ClientInfo client;
  OrderList orders;
  // Every root that is not an object fails before any member is looked up, so the path is empty.
  for (const char* text : {"[1]", "null", "\"s\"", "200"}) {
    EXPECT_EQ(ErrorOf([&] { (void)ApplyLoginResult(text, client, orders); }), "not object. (path:)")
        << text;
  }
  EXPECT_EQ(ErrorOf([&] {
              (void)ApplyLoginResult(R"({"code":200,"data":{"openid":1}})", client, orders);
            }),
            "not string. (path:data.openid)");
  // The fault in data.openid raises inside Decode, before client.openid is assigned, so openid
  // keeps its empty default.
  EXPECT_EQ(client.openid, "");
}

TEST(MemberInfoTest, WritesTheMembersInTheirOrder) {
  MemberInfo info = Gold();
  // The quote inside the name must come out escaped; the other bytes are written through
  // unchanged.
  info.name = "金\"卡";
  EXPECT_EQ(
      WriteMemberInfo(info),
      R"({"status":1,"name":"金\"卡","type":2,"dltotal":3,"total":4,"expire_at":"2027-01-01"})");
  EXPECT_EQ(WriteMemberInfo(MemberInfo{}),
            R"({"status":0,"name":"","type":0,"dltotal":0,"total":0,"expire_at":""})");
}

}  // namespace
}  // namespace lanterna
