// Which pages the bridge answers: only documents of the main frame whose origin
// is exactly the configured UI host (https). Start-up sets the host from the
// settings; with none set, no page is trusted.
#pragma once

#include <string>
#include <string_view>

namespace lanterna {

// "scheme://host[:port]" of an address, lower-case, default ports dropped;
// empty when the address has no such origin (file:, about:, user info, ...).
std::string OriginOf(std::string_view url);

void SetTrustedPageOrigin(std::string_view uiHost);
// True when url is an https address of the trusted origin.
bool IsTrustedPageUrl(std::string_view url);

}  // namespace lanterna
