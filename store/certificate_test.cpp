// The store's private CA: trusted with the CA file, refused without it, and only
// for the loopback names.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "store/store_test_support.h"

namespace lanterna {
namespace {

using CertificateTest = StoreSuite;

template <typename T, void (*Free)(T*)>
struct Deleter {
  // Lets an OpenSSL free function serve as a unique_ptr deleter.
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns null when the file cannot be opened or parsed; callers check with ASSERT_TRUE.
KeyPtr ReadKey(const std::filesystem::path& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  return KeyPtr(f ? PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr) : nullptr);
}

CertPtr ReadCert(const std::filesystem::path& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  return CertPtr(f ? PEM_read_X509(f.get(), nullptr, nullptr, nullptr) : nullptr);
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The signer is given as issuer, so extensions that refer to it are filled from the signing
  // certificate.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  ASSERT_NE(ext, nullptr) << value;
  // X509_add_ext stores its own copy, so the extension built here is freed right after.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `key` named `commonName`, signed by issuerKey (self-signed
// when issuer is null), with the given extensions.
CertPtr MakeCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                 const std::vector<std::pair<int, const char*>>& extensions) {
  CertPtr cert(X509_new());
  // X.509 v3 is needed for extensions. A fixed serial and one hour of validity either side of now
  // are enough for certificates that live only inside a test.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 4242);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // With no issuer the certificate signs itself, so its issuer name becomes its own subject.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  for (const auto& [nid, value] : extensions)
    AddExtension(cert.get(), signer, nid, value);
  EXPECT_GT(X509_sign(cert.get(), issuerKey, EVP_sha256()), 0);
  return cert;
}

// Verifies a server certificate as TLS does, against the CA alone; the error code.
int Verify(X509* leaf, X509* ca) {
  // The store holds only the given CA and no system roots, so a pass means the chain ends at this
  // CA.
  std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>> store(X509_STORE_new());
  X509_STORE_add_cert(store.get(), ca);
  std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>> ctx(
      X509_STORE_CTX_new());
  X509_STORE_CTX_init(ctx.get(), store.get(), leaf, nullptr);
  // The SSL server purpose also checks key usage and extended key usage, as a TLS client would.
  X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
  X509_verify_cert(ctx.get());
  // The result of X509_verify_cert is ignored; the error kept in the context is X509_V_OK on
  // success.
  return X509_STORE_CTX_get_error(ctx.get());
}

// Whoever gets hold of the CA's key can sign for loopback names only.
TEST_F(CertificateTest, TheCaVouchesForLoopbackNamesOnly) {
  // The test reads the store's real CA key and signs leaves with it, as someone holding that key
  // could.
  const CertPtr ca = ReadCert(store_->DataDir() / "ca.pem");
  const KeyPtr caKey = ReadKey(store_->DataDir() / "ca-key.pem");
  ASSERT_TRUE(ca && caKey);
  const KeyPtr key(EVP_EC_gen("P-256"));
  const struct {
    const char* commonName;
    const char* names;
    int expected;
  } cases[] = {
      {"127.0.0.1", "IP:127.0.0.1,DNS:localhost", X509_V_OK},
      {"localhost", "DNS:localhost", X509_V_OK},
      {"example.org", "DNS:example.org", X509_V_ERR_PERMITTED_VIOLATION},
      {"127.0.0.1", "IP:127.0.0.1,DNS:store.example.org", X509_V_ERR_PERMITTED_VIOLATION},
      {"10.0.0.1", "IP:10.0.0.1", X509_V_ERR_PERMITTED_VIOLATION},
      {"localhost", "DNS:localhost,IP:::1", X509_V_ERR_PERMITTED_VIOLATION},
  };
  for (const auto& c : cases) {
    const CertPtr leaf = MakeCert(key.get(), c.commonName, ca.get(), caKey.get(),
                                  {{NID_basic_constraints, "critical,CA:FALSE"},
                                   {NID_ext_key_usage, "serverAuth"},
                                   {NID_subject_alt_name, c.names}});
    // Verify is called a second time only to print its error text when the check fails.
    EXPECT_EQ(Verify(leaf.get(), ca.get()), c.expected)
        << c.names << ": " << X509_verify_cert_error_string(Verify(leaf.get(), ca.get()));
  }
  // The store's own certificate passes.
  const CertPtr server = ReadCert(store_->DataDir() / "server.pem");
  ASSERT_TRUE(server);
  EXPECT_EQ(Verify(server.get(), ca.get()), X509_V_OK);
}

// A data folder from before the constraint gets a constrained CA on the next start.
TEST_F(CertificateTest, AnUnconstrainedCaIsReplacedOnTheNextStart) {
  const std::filesystem::path data = store_->DataDir();
  // The store is stopped before its files are overwritten.
  store_->Stop();
  {
    const KeyPtr key(EVP_EC_gen("P-256"));
    // The old-style CA is a valid self-signed CA whose key matches it, so only the missing name
    // constraint can cause its replacement.
    const CertPtr old = MakeCert(key.get(), "Lanterna demo store CA", nullptr, key.get(),
                                 {{NID_basic_constraints, "critical,CA:TRUE,pathlen:0"},
                                  {NID_key_usage, "critical,keyCertSign,cRLSign"}});
    std::unique_ptr<FILE, int (*)(FILE*)> certFile(std::fopen((data / "ca.pem").c_str(), "wb"),
                                                   &std::fclose);
    std::unique_ptr<FILE, int (*)(FILE*)> keyFile(std::fopen((data / "ca-key.pem").c_str(), "wb"),
                                                  &std::fclose);
    ASSERT_TRUE(certFile && keyFile);
    ASSERT_EQ(PEM_write_X509(certFile.get(), old.get()), 1);
    ASSERT_EQ(PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr),
              1);
  }
  // The closing scope above has closed both files, so what is read here is the complete CA.
  const std::string unconstrained = Slurp(data / "ca.pem");
  store_->Restart();
  const std::string renewed = Slurp(data / "ca.pem");
  EXPECT_NE(renewed, unconstrained);
  const CertPtr ca = ReadCert(data / "ca.pem");
  ASSERT_TRUE(ca);
  EXPECT_GE(X509_get_ext_by_NID(ca.get(), NID_name_constraints, -1), 0);
  // The server certificate was made again under the new CA, and clients trusting it connect.
  HttpsCall call;
  call.url = store_->BaseUrl() + "/getfiles";
  call.caFile = store_->CaFile();
  EXPECT_EQ(call.Run().status, 200);
}

TEST_F(CertificateTest, TrustedOnlyWithTheStoreCa) {
  HttpsCall call;
  call.url = store_->BaseUrl() + "/getfiles";
  call.caFile = store_->CaFile();
  EXPECT_EQ(call.Run().status, 200);

  // Host name checks hold for both names in the certificate.
  call.url = "https://localhost:" + std::to_string(store_->Port()) + "/getfiles";
  EXPECT_EQ(call.Run().status, 200);

  call.url = store_->BaseUrl() + "/getfiles";
  // Without the CA file the handshake fails: status 0 means no HTTP answer came back at all.
  call.caFile.clear();
  const HttpsAnswer refused = call.Run();
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.curlCode, 60);  // CURLE_PEER_FAILED_VERIFICATION
}

TEST_F(CertificateTest, KeysStayPrivate) {
  // "." is the data folder itself; the folder and both keys must grant no permissions to group or
  // others.
  for (const char* key : {".", "ca-key.pem", "server-key.pem"}) {
    const auto perms = std::filesystem::status(store_->DataDir() / key).permissions();
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none)
        << key;
  }
}

}  // namespace
}  // namespace lanterna
