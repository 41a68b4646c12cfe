/*
 * Turns a framed call into an HTTPS POST: ApiAddress joins host, path and encoded query, and
 * ApiPost adds the encoded form, agent and trust settings before HttpPost sends it.
 */
#include "client/service/api_post.h"

namespace lanterna {

std::string ApiAddress(const Settings& settings, std::string_view path, const ParamList& query) {
  std::string url = settings.apiHost;
  // A configured base address may end with "/"; the paths bring their own.
  while (!url.empty() && url.back() == '/')
    url.pop_back();
  url += path;
  if (!query.empty()) {
    url += '?';
    url += EncodePairs(query);
  }
  return url;
}

ApiResponse ApiPost(const Settings& settings, std::string_view path, const ParamList& query,
                    const ParamList& form, std::string_view userAgent, const CallLimits& limits) {
  HttpPostRequest request;
  request.url = ApiAddress(settings, path, query);
  request.body = EncodePairs(form);
  request.userAgent = userAgent;
  request.caFile = settings.caFile;
  // The private CA is trusted only for the host read from the configured API address.
  request.caHosts = {UrlHost(settings.apiHost)};
  request.limits = limits;
  return HttpPost(request);
}

ApiResponse ApiPost(const Settings& settings, const ApiCall& call, const CallLimits& limits) {
  return ApiPost(settings, call.path, call.query, call.form, call.userAgent, limits);
}

}  // namespace lanterna
