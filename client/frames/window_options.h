// WindowOptions: how a page asks for a web dialog (Lanterna.NewWindow), and the
// options text the dialog is opened with. The text is a compact JSON object with
// the keys "url", "title", "callback", "background" (strings, written also when
// empty), "width", "height" (numbers), "isDelay", "isUntitled", "isMainChild"
// (true or false), in this order. Texts are ANSI code page bytes (UTF-8 here).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanterna {

struct WindowOptions {
  std::string url;           // the page to show; required
  std::string title;         // window title and "Title" text; required
  std::string callback;      // where the opener's page keeps its callback; required
  std::string background;    // CSS colour of the loading page; may be empty
  std::uint32_t width = 0;   // pixels; required, not 0
  std::uint32_t height = 0;  // pixels; required, not 0
  bool isDelay = false;      // show the loading page before the address
  bool isUntitled = false;   // the skin without a title bar
  bool isMainChild = false;  // the opener asked for the main window as owner

  bool operator==(const WindowOptions&) const = default;
};

std::string EncodeWindowOptions(const WindowOptions& options);

// Every key is optional: a missing one leaves its field empty, 0 or false. A
// number key takes any integer (its low 32 bits; null is 0), a boolean key true,
// false, null (false) or an integer (non-zero is true). Nothing when the text is
// not one JSON object or a value has another kind; `error` then says why.
std::optional<WindowOptions> DecodeWindowOptions(std::string_view text,
                                                 std::string* error = nullptr);

// url, title and callback not empty, width and height not 0.
bool IsUsable(const WindowOptions& options);

}  // namespace lanterna
