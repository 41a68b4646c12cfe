/*
 * Tests InitConfig decoding from JSON text. Envelope members and the members of "data" land in one
 * flat record, absent members leave earlier values in place, and type errors carry the member's
 * path. Each test decodes through DecodeJsonText and compares fields, or compares the error text
 * that ErrorOf returns.
 */
#include "client/service/init_config.h"

#include <gtest/gtest.h>

#include "client/service/json_text.h"
#include "client/service/testing_errors.h"

namespace lanterna {
namespace {

using testing::ErrorOf;

TEST(InitConfigTest, DecodesEnvelopeAndDataSideBySide) {
  InitConfig config;
  // wxpay 0 reads false, noclose 2 and autorun 1 read true, and desktop null reads false. payment
  // -1 keeps its bits as int16 -1.
  EXPECT_TRUE(
      DecodeJsonText(R"({"code":200,"message":"ok","data":{"wxpay":0,"alipay":true,"force":false,)"
                     R"("payment":-1,"noclose":2,"autorun":1,"desktop":null,"advice":"\u706f"}})",
                     config));
  InitConfig expected;
  expected.code = 200;
  expected.message = "ok";
  expected.alipay = true;
  expected.payment = -1;
  expected.noclose = true;
  expected.autorun = true;
  expected.advice = "\xE7\x81\xAF";
  EXPECT_EQ(config, expected);
}

TEST(InitConfigTest, AbsentMembersKeepEarlierValues) {
  InitConfig config;
  config.code = 200;
  config.payment = 3;
  config.advice = "kept";
  config.wxpay = true;
  // 65537 is 0x10001, so the int16 field keeps 1; code, advice and wxpay are absent and stay as
  // they were.
  EXPECT_TRUE(DecodeJsonText(R"({"message":"m","data":{"payment":65537}})", config));
  EXPECT_EQ(config.code, 200u);
  EXPECT_EQ(config.payment, 1);  // low-order 16 bits
  EXPECT_EQ(config.advice, "kept");
  EXPECT_TRUE(config.wxpay);
  // Both return false: null data has no members, and an unknown key matches nothing listed.
  EXPECT_FALSE(DecodeJsonText(R"({"data":null})", config));
  EXPECT_FALSE(DecodeJsonText(R"({"other":1})", config));
}

TEST(InitConfigTest, WrongTypesNameTheMemberAndKeepWhatCameBefore) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {R"({"code":200.0})", "not integer. (path:code)"},
      {R"({"code":"200"})", "not integer. (path:code)"},
      {R"({"code":200,"message":7})", "not string. (path:message)"},
      {R"({"data":[]})", "not object. (path:data)"},
      {R"({"data":{"force":0.5}})", "not bool or integer. (path:data.force)"},
      {R"({"data":{"payment":true}})", "not integer. (path:data.payment)"},
  };
  // Each case starts from a fresh config, so an earlier failure cannot leak into the next.
  for (const auto& c : cases) {
    InitConfig config;
    EXPECT_EQ(ErrorOf([&] { (void)DecodeJsonText(c.text, config); }), c.error) << c.text;
  }
  // A failure part-way keeps what was decoded before it: code and wxpay come before the bad force.
  InitConfig config;
  ErrorOf(
      [&] { (void)DecodeJsonText(R"({"code":201,"data":{"wxpay":true,"force":"x"}})", config); });
  EXPECT_EQ(config.code, 201u);
  EXPECT_TRUE(config.wxpay);
}

}  // namespace
}  // namespace lanterna
