// The loading page: an animated spinner on a background colour that moves on to
// an address 500 ms later. The main window, the web dialog and the frames load it
// with wkeLoadHTMLW before the store page itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanterna {

// background: a CSS colour ("#202126"); address: where to go. The target is the
// address + "?_=" + the time in milliseconds since 1970 (nowMs, or the clock's),
// appended even when the address already has a query.
//
// The address and colour come from pages, so they are placed safely: the target
// is written as an escaped script string, only http(s) addresses are followed
// (anything else leaves the spinner on about:blank), and a background that is not
// a plain CSS colour is replaced by white. While the page waits, a preconnect hint
// opens the connection to the target's origin when that origin is only a host
// name or bracketed address with a port.
std::u16string BuildLoadingPage(std::string_view background, std::u16string_view address,
                                std::optional<std::int64_t> nowMs = std::nullopt);

}  // namespace lanterna
