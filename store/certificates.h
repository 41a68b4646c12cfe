// The store's TLS identity: a private CA, constrained to the names 127.0.0.1 and
// localhost, and a server certificate for them signed by it, created in the data
// folder on first start and reused afterwards.
#pragma once

#include <filesystem>

namespace lanterna::store {

struct TlsFiles {
  std::filesystem::path caCert;      // "ca.pem": what clients trust
  std::filesystem::path caKey;       // "ca-key.pem"
  std::filesystem::path serverCert;  // "server.pem"
  std::filesystem::path serverKey;   // "server-key.pem"
};

// Creates the files that are missing or unusable (a CA without the name constraint
// is replaced; a server certificate not signed by the current CA is made again). Throws
// std::runtime_error naming the failing step.
TlsFiles EnsureCertificates(const std::filesystem::path& dataDir);

}  // namespace lanterna::store
