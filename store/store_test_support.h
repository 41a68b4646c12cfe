// Shared by the store's own tests: one store per test suite, reset before each
// test, and the client's way of calling it.
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <memory>
#include <string>

#include "store/testing/demo_store.h"
#include "store/testing/https_call.h"

namespace lanterna {

// A fixed 32-character hexadecimal device id for tests to send.
inline constexpr char kTestHwid[] = "0123456789abcdef0123456789abcdef";

// One store serves the whole suite, and every test begins with Reset, so test order does not
// matter.
class StoreSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { store_ = DemoStore::Start(); }
  static void TearDownTestSuite() {
    store_->Stop();
    // A nonzero exit, such as a crash or a sanitizer report, fails the suite and prints the
    // store's output.
    EXPECT_EQ(store_->LastExitCode(), 0) << store_->Output();  // crashes, sanitizer reports
    store_.reset();
  }
  void SetUp() override { store_->Reset(); }

  // A service call framed as the client frames it.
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

  static HttpsAnswer Get(const std::string& url, std::vector<std::string> headers = {},
                         const std::string& method = "GET") {
    HttpsCall call;
    call.method = method;
    call.url = url;
    call.caFile = store_->CaFile();
    call.headers = std::move(headers);
    return call.Run();
  }

  // On a parse error or a non-object body this records a failure and returns an empty object, so
  // later HasMember calls stay valid.
  static rapidjson::Document Json(const HttpsAnswer& answer) {
    rapidjson::Document doc;
    doc.Parse(answer.body.c_str(), answer.body.size());
    EXPECT_FALSE(doc.HasParseError()) << answer.body;
    if (!doc.IsObject()) {
      ADD_FAILURE() << "not an object: " << answer.body;
      doc.SetObject();
    }
    return doc;
  }

  static int CodeOf(const HttpsAnswer& answer) {
    const auto doc = Json(answer);
    // Gives -1 when "code" is missing or not an integer, so it never matches a real code by
    // accident.
    return doc.HasMember("code") && doc["code"].IsInt() ? doc["code"].GetInt() : -1;
  }

  static inline std::unique_ptr<DemoStore> store_;
};

}  // namespace lanterna
