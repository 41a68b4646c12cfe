// One call to the API host: an HTTPS POST to the host's base address followed
// by the path, the query pairs in the address, the form pairs as the body and
// the endpoint's "User-Agent". No signature, hash or key is added.
#pragma once

#include <string>
#include <string_view>

#include "client/platform/settings.h"
#include "client/service/api_response.h"
#include "client/service/http_post.h"
#include "client/service/percent_encoding.h"

namespace lanterna {

// A framed call, ready to send.
struct ApiCall {
  std::string path;  // "/game/v3/init", ...
  ParamList query;
  ParamList form;
  std::string userAgent;
};

// The address of a call: settings.apiHost + path + "?" + encoded query.
std::string ApiAddress(const Settings& settings, std::string_view path, const ParamList& query);

// Synchronous; holds no shared state, so any thread may call it at any time.
// settings gives the API host and the optional private CA file, which is
// trusted for the API host only. `limits` bounds the call (CallLimits).
[[nodiscard]] ApiResponse ApiPost(const Settings& settings, std::string_view path,
                                  const ParamList& query, const ParamList& form,
                                  std::string_view userAgent, const CallLimits& limits = {});
[[nodiscard]] ApiResponse ApiPost(const Settings& settings, const ApiCall& call,
                                  const CallLimits& limits = {});

}  // namespace lanterna
