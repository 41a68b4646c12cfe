// A thin request layer on libcurl's easy interface: one POST of a form body,
// the status and the body back. Every call has its own handle, so nothing
// (connections, cookies, sessions) survives from one call to the next.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "client/service/api_response.h"

namespace lanterna {

// How long one call may take, and how it can be ended early. A call never
// waits without a bound: the connection (TLS handshake included) has its own
// limit, and once connected a server that sends nothing for `stallTimeout`
// ends the call as if no answer had arrived. A slow answer that keeps coming
// is not cut off.
struct CallLimits {
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(120)};
  std::chrono::milliseconds stallTimeout{std::chrono::seconds(30)};
  // Set from any thread when nobody waits for the answer any more: the call
  // then ends within about a second with status 0. May be null.
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpPostRequest {
  std::string url;        // https only; the query string included
  std::string body;       // sent as application/x-www-form-urlencoded
  std::string userAgent;  // the only header the caller adds
  // A private CA added to the system's trust, never replacing it, and only
  // for the hosts named in caHosts (the configured hosts); any other host is
  // verified against the system's store alone. Empty: the system store alone.
  // Certificate and host name are always verified; redirects are not followed.
  std::string caFile;
  std::vector<std::string> caHosts;
  CallLimits limits;
};

// The host name of an https address as libcurl reads it ("127.0.0.1",
// "api.example", "::1" without brackets), lowercase; empty when the address
// cannot be read.
std::string UrlHost(const std::string& url);

// Blocks until the answer has arrived or the transfer failed. Transport
// failures (no connection, TLS failure, a dropped connection, a time-out, a
// cancelled call) give status 0 and an empty body. Compressed answers (gzip,
// deflate) are accepted.
[[nodiscard]] ApiResponse HttpPost(const HttpPostRequest& request);

}  // namespace lanterna
