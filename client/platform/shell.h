// Opening addresses, folders and files with the desktop's default application,
// and the clipboard.
#pragma once

#include <string>
#include <string_view>

namespace lanterna {

enum class ShellTarget {
  kWebAddress,  // an http or https address
  kLocalPath,   // an absolute path of an existing folder or file
  kRefused,     // anything else (other schemes, relative or missing paths, empty text)
};

// What ShellOpen would do with `text`. Pages hand addresses to the shell, so
// nothing but web addresses and existing local items is ever opened.
ShellTarget ClassifyShellTarget(std::string_view utf8);

// Opens the UTF-8 text with the default application (GIO). Returns whether a
// launch was asked for; the launch's own outcome is not examined.
bool ShellOpen(std::string_view utf8);

// Puts UTF-8 text on the clipboard. False when no display can be opened.
bool CopyToClipboard(std::string_view utf8);

}  // namespace lanterna
