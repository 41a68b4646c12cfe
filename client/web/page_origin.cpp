/*
 * Reduces http(s) addresses to a lower-case origin and holds the single trusted origin that
 * IsTrustedPageUrl compares against. Until SetTrustedPageOrigin stores an https origin, g_trusted
 * stays empty and every address is refused.
 */
#include "client/web/page_origin.h"

#include <algorithm>

namespace lanterna {
namespace {

std::string g_trusted;

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return out;
}

}  // namespace

std::string OriginOf(std::string_view url) {
  size_t sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0)
    return {};
  std::string scheme = Lower(url.substr(0, sep));
  if (scheme != "http" && scheme != "https")
    return {};
  std::string_view rest = url.substr(sep + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  if (authority.empty() || authority.find('@') != std::string_view::npos)
    return {};
  std::string host = Lower(authority);
  const std::string defaultPort = scheme == "https" ? ":443" : ":80";
  if (host.size() > defaultPort.size() && host.ends_with(defaultPort) &&
      host.find(']') == std::string::npos)
    host.resize(host.size() - defaultPort.size());
  return scheme + "://" + host;
}

void SetTrustedPageOrigin(std::string_view uiHost) {
  std::string origin = OriginOf(uiHost);
  g_trusted = origin.starts_with("https://") ? origin : std::string();
}

bool IsTrustedPageUrl(std::string_view url) {
  return !g_trusted.empty() && OriginOf(url) == g_trusted;
}

}  // namespace lanterna
