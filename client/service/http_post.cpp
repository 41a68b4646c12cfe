#include "client/service/http_post.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include <curl/curl.h>

#include "client/platform/curl_ptr.h"

namespace lanterna {
namespace {

// libcurl's global set-up runs once, before the first handle, whichever
// thread makes the first call.
void EnsureCurlReady() {
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)init;
}

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

std::optional<std::string> ReadWholeFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The system's CA bundle followed by the private CA, so that the private CA
// widens the trust instead of replacing it (a CA blob takes the place of the
// bundle file; the hashed CA folder stays in use either way).
std::optional<std::string> TrustBundleWith(const std::string& caFile) {
  std::optional<std::string> privateCa = ReadWholeFile(caFile.c_str());
  if (!privateCa)
    return std::nullopt;
  std::string bundle;
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (info->cainfo != nullptr) {
    if (std::optional<std::string> system = ReadWholeFile(info->cainfo))
      bundle = std::move(*system);
  }
  bundle += '\n';
  bundle += *privateCa;
  return bundle;
}

// What the progress callback watches: the caller's cancel flag, and once the
// connection stands (TLS handshake done), how long no byte has moved either
// way. libcurl asks about once a second, more often while data flows, in
// every phase of the call; a non-zero answer ends the call.
struct Watch {
  CURL* handle = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  std::chrono::steady_clock::duration stallLimit{};
  bool connected = false;
  curl_off_t bytes = 0;
  std::chrono::steady_clock::time_point lastMove{};
};

int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* watch = static_cast<Watch*>(user);
  if (watch->cancel != nullptr && watch->cancel->load(std::memory_order_relaxed))
    return 1;
  const auto now = std::chrono::steady_clock::now();
  if (!watch->connected) {
    curl_off_t connectedAt = 0;  // microseconds from the start; 0 until then
    if (curl_easy_getinfo(watch->handle, CURLINFO_APPCONNECT_TIME_T, &connectedAt) != CURLE_OK ||
        connectedAt == 0) {
      return 0;  // the connect time-out applies meanwhile
    }
    watch->connected = true;
    watch->bytes = dlnow + ulnow;
    watch->lastMove = now;
    return 0;
  }
  if (dlnow + ulnow != watch->bytes) {
    watch->bytes = dlnow + ulnow;
    watch->lastMove = now;
    return 0;
  }
  return now - watch->lastMove >= watch->stallLimit ? 1 : 0;
}

bool SameHost(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

bool PrivateCaApplies(const HttpPostRequest& request) {
  if (request.caFile.empty())
    return false;
  const std::string host = UrlHost(request.url);
  return !host.empty() && std::any_of(request.caHosts.begin(), request.caHosts.end(),
                                      [&](const std::string& h) { return SameHost(h, host); });
}

}  // namespace

std::string UrlHost(const std::string& url) {
  const CurlUrlPtr parsed(curl_url());
  if (!parsed)
    return {};
  std::string host;
  char* part = nullptr;
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed.get(), CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    const CurlStringPtr owned(part);
    host = owned.get();
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return host;
}

ApiResponse HttpPost(const HttpPostRequest& request) {
  EnsureCurlReady();
  const CurlEasyPtr handle(curl_easy_init());
  if (!handle)
    return {};
  CURL* h = handle.get();

  std::string body;
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  const CallLimits& limits = request.limits;
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeout.count()));
  // No limit on the whole transfer; the progress callback ends a call whose
  // server has sent nothing for the stall time, or that was cancelled.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 0L);
  Watch watch;
  watch.handle = h;
  watch.cancel = limits.cancel;
  watch.stallLimit = limits.stallTimeout;
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &watch);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);

  std::optional<std::string> trust;
  if (PrivateCaApplies(request))
    trust = TrustBundleWith(request.caFile);
  if (trust) {
    curl_blob blob{trust->data(), trust->size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
  }

  if (curl_easy_perform(h) != CURLE_OK)
    return {};  // a cancelled call ends here too (aborted by the progress callback)
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status == 0)
    return {};
  return {static_cast<int32_t>(status), std::move(body)};
}

}  // namespace lanterna
