/*
 * Builds the HTML of a placeholder page that shows spinning rings on a checked background colour.
 * After 500 ms its script navigates to the http(s) address with a time query added, or to
 * about:blank for any other address. After 60 s it calls window.CloseFrame(). Each caller value
 * reaches the page only through a filter: a character whitelist for the colour and origin, and an
 * escaped script literal for the target.
 */
#include "client/web/loading_page.h"

#include <chrono>
#include <cstdio>

#include "client/platform/text.h"

namespace lanterna {
namespace {

// Colours are names, #hex or rgb()/rgba()/hsl() forms: nothing that ends the
// style attribute or starts another declaration.
bool IsPlainColour(std::string_view colour) {
  // Empty or over-long input is rejected, so BuildLoadingPage falls back to white.
  if (colour.empty() || colour.size() > 64)
    return false;
  for (char c : colour) {
    // For example "rgb(1, 2, 3)" passes, while "red;x" fails at ';'.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '#' || c == '(' || c == ')' || c == ',' || c == '.' || c == '%' || c == ' ';
    if (!ok)
      return false;
  }
  return true;
}

bool IsHttpAddress(std::u16string_view address) {
  for (std::u16string_view scheme :
       {std::u16string_view(u"http://"), std::u16string_view(u"https://")}) {
    if (address.size() > scheme.size() &&
        EqualsIgnoreAsciiCase(address.substr(0, scheme.size()), scheme))
      return true;
  }
  return false;
}

// A script string literal that cannot close the string or the script element.
std::u16string ScriptString(std::u16string_view text) {
  std::u16string out = u"\"";
  for (char16_t c : text) {
    if (c < 0x20 || c == u'"' || c == u'\\' || c == u'<' || c == u'>' || c == u'&' || c == u'\'' ||
        c == 0x2028 || c == 0x2029) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += Utf8ToWide(buf);
    } else {
      out += c;
    }
  }
  out += u'"';
  return out;
}

// The origin (scheme and authority) of an http(s) address, for the hint that
// opens the connection to it while the spinner turns; empty when the authority
// holds anything but a host name, an address in brackets and a port (a user
// name, escapes, quotes), in which case the navigation connects by itself.
std::u16string ConnectOrigin(std::u16string_view address) {
  const size_t start = address.find(u"://");
  if (start == std::u16string_view::npos)
    return {};
  const size_t hostStart = start + 3;
  const size_t end = address.find_first_of(u"/?#\\", hostStart);
  const std::u16string_view authority =
      address.substr(hostStart, end == std::u16string_view::npos ? end : end - hostStart);
  if (authority.empty())
    return {};
  for (char16_t c : authority) {
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                    (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'_' || c == u':' ||
                    c == u'[' || c == u']';
    if (!ok)
      return {};
  }
  return std::u16string(address.substr(0, hostStart + authority.size()));
}

constexpr char kHeadStart[] =
    "<!Doctype html>\n<html lang=\"zh\">\n<head>\n<meta charset=\"UTF-8\">\n";

// Four nested rings share one keyframe animation. Their start is staggered 0.2 s apart, from 0 to
// 0.6 s.
constexpr char kHead[] =
    "<style>\n"
    "#loading { position: fixed; width: 100%; height: 100%; z-index: 1; margin-top: 0; top: 0; "
    "left: 0; }\n"
    "#loading-center { position: relative; width: 100%; height: 100%; }\n"
    "#loading-center-absolute { position: absolute; left: 50%; top: 50%; height: 200px; width: "
    "200px;"
    " margin-top: -100px; margin-left: -100px; transform: rotate(-135deg); -webkit-transform: "
    "rotate(-135deg); }\n"
    ".object { border-radius: 50%; position: absolute; border-top: 5px solid #FF9966;"
    " border-bottom: 5px solid transparent; border-left: 5px solid #FF9966; border-right: 5px "
    "solid transparent;"
    " animation: animate 2s infinite; -webkit-animation: animate 2s infinite; }\n"
    "#object_one { left: 65px; top: 65px; width: 40px; height: 40px; border-width: 15px;"
    " border-top-color: #FF9966; border-left-color: #FF9966; }\n"
    "#object_two { left: 45px; top: 45px; width: 90px; height: 90px; border-width: 10px;"
    " border-top-color: #CC6666; border-left-color: #CC6666;"
    " animation-delay: 0.2s; -webkit-animation-delay: 0.2s; }\n"
    "#object_three { left: 25px; top: 25px; width: 130px; height: 130px; border-width: 10px;"
    " border-top-color: #FF9966; border-left-color: #FF9966;"
    " animation-delay: 0.4s; -webkit-animation-delay: 0.4s; }\n"
    "#object_four { left: 5px; top: 5px; width: 170px; height: 170px; border-width: 15px;"
    " border-top-color: #CC6666; border-left-color: #CC6666;"
    " animation-delay: 0.6s; -webkit-animation-delay: 0.6s; }\n"
    ".object { border-bottom-color: transparent; border-right-color: transparent; }\n"
    "@keyframes animate { 50% { transform: rotate(360deg) scale(0.8); } }\n"
    "@-webkit-keyframes animate { 50% { -webkit-transform: rotate(360deg) scale(0.8); } }\n"
    "</style>\n</head>\n";

// The rings go from the largest to the smallest, so the smaller ones draw on top.
constexpr char kRings[] =
    "<div id=\"loading\"><div id=\"loading-center\"><div id=\"loading-center-absolute\">"
    "<div class=\"object\" id=\"object_four\"></div><div class=\"object\" "
    "id=\"object_three\"></div>"
    "<div class=\"object\" id=\"object_two\"></div><div class=\"object\" id=\"object_one\"></div>"
    "</div></div></div>\n";

}  // namespace

std::u16string BuildLoadingPage(std::string_view background, std::u16string_view address,
                                std::optional<std::int64_t> nowMs) {
  // A given nowMs fixes the query value. Otherwise the wall-clock milliseconds since the epoch are
  // used.
  const std::int64_t ms = nowMs ? *nowMs
                                : std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
  std::u16string target = IsHttpAddress(address)
                              ? std::u16string(address) + u"?_=" + Utf8ToWide(std::to_string(ms))
                              : std::u16string(u"about:blank");
  const std::string colour =
      IsPlainColour(background) ? std::string(background) : std::string("#FFFFFF");

  std::u16string page = Utf8ToWide(kHeadStart);
  // The page stays 500 ms by design; meanwhile the connection to the target
  // (with its TLS handshake) is opened, so the navigation finds it ready.
  if (const std::u16string origin = IsHttpAddress(address) ? ConnectOrigin(address) : u"";
      !origin.empty()) {
    page += u"<link rel=\"preconnect\" href=\"" + origin + u"\">\n";
  }
  page += Utf8ToWide(kHead);
  page += Utf8ToWide("<body style=\"zoom: 1; background: " + colour +
                     "; height: 100%; overflow: hidden;\">\n");
  page += Utf8ToWide(kRings);
  // The target reaches the script only as an escaped literal.
  page += u"<script>\nsetTimeout(function () { location.href = " + ScriptString(target) +
          u"; }, 500);\n";
  page +=
      u"setTimeout(function () { window.CloseFrame(); }, 60 * "
      u"1000);\n</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace lanterna
