// Values the engine reads once when it starts.
#pragma once

#include <curl/curl.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lanterna::xldl {

struct EngineConfig {
  // Extra CA bundle for a store with a private CA, trusted only for the hosts in
  // caHosts (beside the system's CAs); every other host is checked against the
  // system's CAs alone. Empty = the system store only. Verification is never off.
  std::string caFile;
  // "scheme://host:port" of the settings' API, UI and file-list hosts.
  std::vector<std::string> caHosts;
  long connectSeconds = 30;
  // A transfer that receives nothing for this long times out.
  long stallSeconds = 60;
  // First pause before a retry; doubled on each further retry, at most 30 s.
  long retryDelayMs = 1000;
  std::string userAgent = "Lanterna3/3.0";

  // Reads the settings of the client whose Data folder is dataDir (LANTERNA_CA_FILE
  // or the settings' ca_file; the API, UI and file-list hosts) and the development variables
  // LANTERNA_DL_STALL_SECONDS, LANTERNA_DL_CONNECT_SECONDS, LANTERNA_DL_RETRY_DELAY_MS.
  static EngineConfig Load(const std::filesystem::path& dataDir);
};

// What every request of the engine shares: the address, http(s) only (redirects
// too, at most five), errors for 4xx/5xx answers, the time-outs, the user agent
// and the CA bundle for connections to the configured hosts (redirects included).
// Verification of the peer and its name stays on. `config` must outlive the transfer.
void ApplyRequestOptions(CURL* easy, const std::string& url, const EngineConfig& config);

// "scheme://host:port" of an absolute http(s) address (scheme and host in lower
// case, the default port filled in); empty when the address cannot be read.
std::string Origin(const std::string& url);

}  // namespace lanterna::xldl
