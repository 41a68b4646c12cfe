// A plain HTTPS call for tests (libcurl easy interface): method, headers, body
// in; status, headers and body out. Verifies the server against a CA file.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lanterna {

struct HttpsAnswer {
  int curlCode = 0;  // CURLE_OK (0) when a complete answer arrived
  long status = 0;   // 0 when no HTTP answer arrived
  std::vector<std::pair<std::string, std::string>> headers;  // names in lowercase
  std::string body;

  // First header with this (lowercase) name; "" when absent.
  std::string Header(const std::string& lowercaseName) const;
};

struct HttpsCall {
  std::string method = "GET";  // "GET", "HEAD", "POST"
  std::string url;
  std::string caFile;                // empty: the system's trust store only
  std::vector<std::string> headers;  // "Name: value"
  std::string body;                  // sent with POST
  long timeoutSeconds = 30;
  // Hang up once this many body bytes arrived (-1: read everything); the answer
  // then has a nonzero curlCode and the bytes read so far.
  long long hangUpAfterBytes = -1;

  HttpsAnswer Run() const;
};

}  // namespace lanterna
