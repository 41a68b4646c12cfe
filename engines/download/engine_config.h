// Values the engine reads once when it starts.
#pragma once

#include <curl/curl.h>

#include <filesystem>
#include <string>

namespace lanterna::xldl {

struct EngineConfig {
  // Extra CA bundle for a store with a private CA; the system's CA folder stays
  // in use beside it. Empty = the system store only. Verification is never off.
  std::string caFile;
  long connectSeconds = 30;
  // A transfer that receives nothing for this long times out.
  long stallSeconds = 60;
  // First pause before a retry; doubled on each further retry, at most 30 s.
  long retryDelayMs = 1000;
  std::string userAgent = "Lanterna3/3.0";

  // Reads the settings of the client whose Data folder is dataDir (LANTERNA_CA_FILE
  // or the settings' ca_file) and the development variables
  // LANTERNA_DL_STALL_SECONDS, LANTERNA_DL_CONNECT_SECONDS, LANTERNA_DL_RETRY_DELAY_MS.
  static EngineConfig Load(const std::filesystem::path& dataDir);
};

// What every request of the engine shares: the address, http(s) only (redirects
// too, at most five), errors for 4xx/5xx answers, the time-outs, the user agent
// and the CA bundle. Verification of the peer and its name stays on.
void ApplyRequestOptions(CURL* easy, const std::string& url, const EngineConfig& config);

}  // namespace lanterna::xldl
