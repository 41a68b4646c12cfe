// The store's private CA: trusted with the CA file, refused without it.
#include "store/store_test_support.h"

namespace lanterna {
namespace {

using CertificateTest = StoreSuite;

TEST_F(CertificateTest, TrustedOnlyWithTheStoreCa) {
  HttpsCall call;
  call.url = store_->BaseUrl() + "/getfiles";
  call.caFile = store_->CaFile();
  EXPECT_EQ(call.Run().status, 200);

  // Host name checks hold for both names in the certificate.
  call.url = "https://localhost:" + std::to_string(store_->Port()) + "/getfiles";
  EXPECT_EQ(call.Run().status, 200);

  call.url = store_->BaseUrl() + "/getfiles";
  call.caFile.clear();
  const HttpsAnswer refused = call.Run();
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.curlCode, 60);  // CURLE_PEER_FAILED_VERIFICATION
}

TEST_F(CertificateTest, KeysStayPrivate) {
  for (const char* key : {".", "ca-key.pem", "server-key.pem"}) {
    const auto perms = std::filesystem::status(store_->DataDir() / key).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none)
        << key;
  }
}

}  // namespace
}  // namespace lanterna
