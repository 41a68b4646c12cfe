// A thin request layer on libcurl's easy interface: one POST of a form body,
// the status and the body back. Every call has its own handle, so nothing
// (connections, cookies, sessions) survives from one call to the next.
#pragma once

#include <chrono>
#include <string>

#include "client/service/api_response.h"

namespace lanterna {

struct HttpPostRequest {
  std::string url;        // https only; the query string included
  std::string body;       // sent as application/x-www-form-urlencoded
  std::string userAgent;  // the only header the caller adds
  // A private CA added to the system's trust, never replacing it; empty: the
  // system store alone. Certificate and host name are always verified.
  std::string caFile;
  std::chrono::seconds connectTimeout{120};  // the whole transfer has no limit
};

// Blocks until the answer has arrived or the transfer failed. Transport
// failures (no connection, TLS failure, a dropped connection) give status 0
// and an empty body. Compressed answers (gzip, deflate) are accepted.
ApiResponse HttpPost(const HttpPostRequest& request);

}  // namespace lanterna
