// CDialogBuilder: builds a control tree from a skin (see README.md for the
// dialect). A <Window> root gives its attributes and fonts to the paint
// manager; the result is the skin's root control, not yet in a window (hand it
// to CPaintManagerUI::AttachDialog or add it to a container).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lanterna {

class CControlUI;
class CPaintManagerUI;
class IDialogBuilderCallback;

class CDialogBuilder {
 public:
  // skin: a resource name ("MessageDlg.xml") or XML text (starting with '<').
  // Returns the new tree (the caller owns it) or null; GetError() says why
  // (resource missing, XML error with its offset, no control in the skin).
  CControlUI* Create(std::string_view skin, IDialogBuilderCallback* callback = nullptr,
                     CPaintManagerUI* manager = nullptr, CControlUI* parent = nullptr);

  const std::string& GetError() const { return error_; }
  // Elements that were skipped (unknown classes without a callback control).
  const std::vector<std::string>& GetWarnings() const { return warnings_; }

 private:
  std::string error_;
  std::vector<std::string> warnings_;
};

}  // namespace lanterna
