#include "engines/download/engine_config.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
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

std::string Lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Adds the certificates of the CA file to the trust of one TLS connection.
bool AddCaFile(SSL_CTX* ctx, const std::string& caFile) {
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(caFile.c_str(), "r"), &BIO_free);
  if (!store || !bio)
    return false;
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    added += X509_STORE_add_cert(store, cert) == 1;
    X509_free(cert);
  }
  return added > 0;
}

// Called by libcurl for every new TLS connection, redirects included: the private
// CA joins the trust only when the connection goes to a configured host.
CURLcode TrustPrivateCaForConfiguredHosts(CURL* easy, void* sslCtx, void* data) {
  const auto* config = static_cast<const EngineConfig*>(data);
  char* url = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || !url)
    return CURLE_OK;
  const std::string origin = Origin(url);
  if (!origin.empty() &&
      std::find(config->caHosts.begin(), config->caHosts.end(), origin) != config->caHosts.end()) {
    AddCaFile(static_cast<SSL_CTX*>(sslCtx), config->caFile);
  }
  return CURLE_OK;
}

}  // namespace

std::string Origin(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return {};
  auto part = [&](CURLUPart which, unsigned flags) {
    char* text = nullptr;
    std::string value;
    if (curl_url_get(parsed.get(), which, &text, flags) == CURLUE_OK && text)
      value = text;
    curl_free(text);
    return value;
  };
  const std::string scheme = Lower(part(CURLUPART_SCHEME, 0));
  const std::string host = Lower(part(CURLUPART_HOST, 0));
  const std::string port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if ((scheme != "https" && scheme != "http") || host.empty() || port.empty())
    return {};
  return scheme + "://" + host + ":" + port;
}

EngineConfig EngineConfig::Load(const std::filesystem::path& dataDir) {
  EngineConfig config;
  const Settings settings = Settings::Load(dataDir);
  std::error_code ec;
  // A configured bundle that is not there would fail every transfer; the system
  // store alone still serves public hosts.
  if (!settings.caFile.empty() && std::filesystem::is_regular_file(settings.caFile, ec)) {
    config.caFile = settings.caFile;
  }
  for (const std::string* host : {&settings.apiHost, &settings.uiHost, &settings.fileListHost}) {
    const std::string origin = Origin(*host);
    if (!origin.empty())
      config.caHosts.push_back(origin);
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
  // Each connection builds its trust afresh, so the private CA added for one host
  // never reaches another through a shared store.
  curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  if (!config.caFile.empty() && !config.caHosts.empty()) {
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &TrustPrivateCaForConfiguredHosts);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &config);
  }
}

}  // namespace lanterna::xldl
