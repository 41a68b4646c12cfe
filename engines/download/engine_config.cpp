#include "engines/download/engine_config.h"

#include <cstdlib>
#include <system_error>

#include "client/platform/settings.h"

namespace lanterna::xldl {
namespace {

void ReadPositive(const char* var, long* value) {
  const char* text = std::getenv(var);
  if (!text || !*text)
    return;
  char* end = nullptr;
  const long parsed = std::strtol(text, &end, 10);
  if (*end == '\0' && parsed > 0)
    *value = parsed;
}

}  // namespace

EngineConfig EngineConfig::Load(const std::filesystem::path& dataDir) {
  EngineConfig config;
  const Settings settings = Settings::Load(dataDir);
  std::error_code ec;
  // A configured bundle that is not there would fail every transfer; the system
  // store alone still serves public hosts.
  if (!settings.caFile.empty() && std::filesystem::is_regular_file(settings.caFile, ec)) {
    config.caFile = settings.caFile;
  }
  ReadPositive("LANTERNA_DL_STALL_SECONDS", &config.stallSeconds);
  ReadPositive("LANTERNA_DL_CONNECT_SECONDS", &config.connectSeconds);
  ReadPositive("LANTERNA_DL_RETRY_DELAY_MS", &config.retryDelayMs);
  return config;
}

void ApplyRequestOptions(CURL* easy, const std::string& url, const EngineConfig& config) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, config.connectSeconds);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, config.userAgent.c_str());
  if (!config.caFile.empty())
    curl_easy_setopt(easy, CURLOPT_CAINFO, config.caFile.c_str());
}

}  // namespace lanterna::xldl
