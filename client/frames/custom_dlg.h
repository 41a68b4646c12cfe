// CCustomDlg: the client's general-purpose web dialog. Pages open it through
// Lanterna.NewWindow with a window-options text: it takes the size, title and
// skin from the options ("TitledDlg.xml", or "UntitledDlg.xml" without a title
// bar), shows the loading page first when asked, publishes "Custom",
// "Lanterna" and "WkeGlobal" into its pages and ends with the code of the close
// request (1 done by the pages' convention, 0 for the close button and Escape).
#pragma once

#include <string>
#include <string_view>

#include "client/frames/web_frame.h"
#include "client/frames/window_options.h"

namespace lanterna {

class CCustomDlg : public CWebFrame {
 public:
  CCustomDlg(std::string optionsText, WindowOptions options);

  const WindowOptions& Options() const { return options_; }
  // The options text as received ("Custom"."Name" reports it).
  const std::string& OptionsText() const { return optionsText_; }

 protected:
  std::string_view GetWindowClassName() const override { return "TitledDlg"; }
  std::string GetSkinFile() override;
  void PrepareWindow() override;
  // width x height of the options.
  UiSize WindowSize() const override;
  void LoadContent(CWkeWebkitUI& web) override;
  void PublishObjects(CWkeWebkitUI& web, const wkeWChar* url) override;

 private:
  std::string optionsText_;
  WindowOptions options_;
};

// Opens a web dialog over `owner` for the options text and runs it modally.
// Returns 0 when the options are refused (empty, not JSON, a value of another
// kind, url, title or callback empty, width or height 0), otherwise the code of
// the close request that ended the dialog.
int OpenWebDialog(HWND owner, std::string_view optionsText);

}  // namespace lanterna
