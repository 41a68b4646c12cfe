#include "store/certificates.h"

#include <openssl/bio.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace lanterna::store {
namespace {

// Turns an OpenSSL free function into a unique_ptr deleter; because the function is a template
// argument, the pointers carry no extra state.
template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

void FileClose(FILE* f) {
  std::fclose(f);
}
using FilePtr = std::unique_ptr<FILE, Deleter<FILE, FileClose>>;

// Every error surfaces as one std::runtime_error whose message names the step, for example
// "certificates: signing failed".
[[noreturn]] void Fail(const std::string& step) {
  throw std::runtime_error("certificates: " + step + " failed");
}

KeyPtr NewKey() {
  // P-256 keys are made in a millisecond, which keeps a fresh store's start fast.
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!key)
    Fail("key generation");
  return key;
}

FilePtr OpenFile(const std::filesystem::path& path, const char* mode) {
  return FilePtr(std::fopen(path.c_str(), mode));
}

// Returns null both when the file cannot be opened and when its PEM does not parse;
// EnsureCertificates treats either case as "make a new one".
KeyPtr ReadKey(const std::filesystem::path& path) {
  FilePtr f = OpenFile(path, "rb");
  if (!f)
    return nullptr;
  return KeyPtr(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr));
}

CertPtr ReadCert(const std::filesystem::path& path) {
  FilePtr f = OpenFile(path, "rb");
  if (!f)
    return nullptr;
  return CertPtr(PEM_read_X509(f.get(), nullptr, nullptr, nullptr));
}

// The key goes to "<path>.tmp" and is renamed over the target, so a failed write leaves the
// previous file in place rather than a half-written one.
void WriteKey(const std::filesystem::path& path, EVP_PKEY* key) {
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    FilePtr f = OpenFile(tmp, "wb");
    if (!f)
      Fail("writing " + path.string());
    // Mode 0600 is set on the still-empty file, before any key bytes are written into it.
    chmod(tmp.c_str(), 0600);
    if (PEM_write_PrivateKey(f.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
      Fail("writing " + path.string());
    }
  }
  std::filesystem::rename(tmp, path);
}

void WriteCert(const std::filesystem::path& path, X509* cert) {
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    FilePtr f = OpenFile(tmp, "wb");
    if (!f || PEM_write_X509(f.get(), cert) != 1)
      Fail("writing " + path.string());
  }
  std::filesystem::rename(tmp, path);
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1)
    Fail("certificate extension");
}

// Sets serial, validity, public key and subject only; the issuer name and extensions are left to
// the caller, which also signs.
CertPtr NewCert(EVP_PKEY* key, const char* commonName, long days) {
  CertPtr cert(X509_new());
  if (!cert)
    Fail("certificate allocation");
  // Version field 2 means X.509 v3, since the field counts from zero; extensions need v3.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  if (RAND_bytes(serial, sizeof serial) != 1)
    Fail("serial number");
  // Clearing the top bit keeps the random 128-bit serial positive as a DER INTEGER, e.g. a first
  // byte of 0xC3 becomes 0x43.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Backdating by one day tolerates clocks that run slightly behind; notAfter is days from now
  // (3650 for the CA, 825 for the server).
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Lanterna demo store"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  return cert;
}

void Sign(X509* cert, EVP_PKEY* key) {
  if (X509_sign(cert, key, EVP_sha256()) == 0)
    Fail("signing");
}

// X509_verify gives 1 only for a good signature; both 0 (bad) and -1 (error) count as not signed.
bool SignedBy(X509* cert, EVP_PKEY* caKey) {
  return X509_verify(cert, caKey) == 1;
}

// The CA may vouch for loopback only: a leaked key cannot sign for other names.
constexpr char kNameConstraints[] =
    "critical,permitted;IP:127.0.0.1/255.255.255.255,permitted;DNS:localhost";

// CAs made before the constraint existed are replaced.
bool Constrained(X509* ca) {
  // Searching from index -1 scans from the first extension; any index of 0 or more means the
  // constraint is present.
  return X509_get_ext_by_NID(ca, NID_name_constraints, -1) >= 0;
}

}  // namespace

TlsFiles EnsureCertificates(const std::filesystem::path& dataDir) {
  // A new data folder is the owner's alone: it holds private keys and password hashes.
  if (std::filesystem::create_directories(dataDir)) {
    std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all);
  }
  TlsFiles files{dataDir / "ca.pem", dataDir / "ca-key.pem", dataDir / "server.pem",
                 dataDir / "server-key.pem"};

  KeyPtr caKey = ReadKey(files.caKey);
  // The certificate is read only when the key was readable; if either check fails, key and
  // certificate are both made anew, so they always match.
  CertPtr ca = caKey ? ReadCert(files.caCert) : nullptr;
  if (!caKey || !ca || !SignedBy(ca.get(), caKey.get()) || !Constrained(ca.get())) {
    caKey = NewKey();
    ca = NewCert(caKey.get(), "Lanterna demo store CA", 3650);
    // The CA is self-signed, so its issuer equals its subject and it passes itself as issuer for
    // its own extensions.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The subject key identifier is what the server's "keyid:always" authority key identifier is
    // taken from.
    AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    AddExtension(ca.get(), ca.get(), NID_name_constraints, kNameConstraints);
    Sign(ca.get(), caKey.get());
    // Each file is replaced on its own by rename, the key first and then the certificate.
    WriteKey(files.caKey, caKey.get());
    WriteCert(files.caCert, ca.get());
  }

  KeyPtr serverKey = ReadKey(files.serverKey);
  CertPtr server = serverKey ? ReadCert(files.serverCert) : nullptr;
  // The check uses the CA key held now, which may have just been made; X509_check_private_key
  // catches a server certificate and key on disk that belong to different pairs.
  if (!serverKey || !server || !SignedBy(server.get(), caKey.get()) ||
      X509_check_private_key(server.get(), serverKey.get()) != 1) {
    serverKey = NewKey();
    server = NewCert(serverKey.get(), "127.0.0.1", 825);
    // The issuer name is copied from the CA's subject so that verifiers can link the server
    // certificate to the CA.
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(server.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    Sign(server.get(), caKey.get());
    WriteKey(files.serverKey, serverKey.get());
    WriteCert(files.serverCert, server.get());
  }
  return files;
}

}  // namespace lanterna::store
