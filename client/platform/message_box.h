// System message boxes without an owner window (start-up and install failures,
// settings failures). A GTK message dialog; the text also goes to stderr when no
// display can be opened, so a headless start still says why it ended.
#pragma once

#include <string>

namespace lanterna {

enum class MessageBoxIcon { kQuestion, kStop };

// Shows a modal box with an OK button and waits for it to be dismissed. Texts are UTF-8.
// With LANTERNA_MESSAGE_BOX_LOG=<file> set, the caption and text are appended to that
// file instead (one "caption\ttext" record per line, line breaks written as \n), so
// end-to-end tests can read what a user would have seen without a window.
void ShowSystemMessageBox(const std::string& text, const std::string& caption, MessageBoxIcon icon);

}  // namespace lanterna
