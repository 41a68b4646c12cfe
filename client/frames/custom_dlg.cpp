/*
 * Implements the web dialog's hooks on CWebFrame: the skin and window size come from the decoded
 * options, the title control takes the options' title, and the page loads either directly or
 * through the loading page. OpenWebDialog decodes and checks the options text before it builds the
 * dialog, so RunModal is reached only with options that passed IsUsable. The raw text is kept
 * beside the decoded options and handed to PublishKinds.
 */
#include "client/frames/custom_dlg.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "client/kit/control.h"
#include "client/platform/text.h"
#include "client/web/wke_webkit_ui.h"

namespace lanterna {

CCustomDlg::CCustomDlg(std::string optionsText, WindowOptions options)
    : optionsText_(std::move(optionsText)), options_(std::move(options)) {}

std::string CCustomDlg::GetSkinFile() {
  return options_.isUntitled ? "UntitledDlg.xml" : "TitledDlg.xml";
}

UiSize CCustomDlg::WindowSize() const {
  // The page asks for the size; a window larger than the screen's work area would
  // be of no use and its paint buffer could exhaust the memory.
  const UiSize screen = ScreenWorkArea();
  // Each side is clamped on its own. For example, options of 3000x600 on a 1920x1040 work area
  // give 1920x600. Both values are compared as uint32 before the result goes back to int.
  return {static_cast<int>(std::min<std::uint32_t>(options_.width, screen.cx)),
          static_cast<int>(std::min<std::uint32_t>(options_.height, screen.cy))};
}

void CCustomDlg::PrepareWindow() {
  if (!options_.title.empty() && TitleControl() != nullptr)
    TitleControl()->SetText(options_.title);
}

void CCustomDlg::LoadContent(CWkeWebkitUI& web) {
  if (options_.isDelay) {
    // An empty background falls back to white for the loading page.
    LoadThroughLoadingPage(web, options_.background.empty() ? "#FFFFFF" : options_.background,
                           options_.url);
  } else {
    web.LoadUrl(AnsiToWide(options_.url));
  }
}

void CCustomDlg::PublishObjects(CWkeWebkitUI& web, const wkeWChar* url) {
  PublishKinds(web, url, {ScriptKind::kDialog, ScriptKind::kStore, ScriptKind::kWindow},
               optionsText_);
}

int OpenWebDialog(HWND owner, std::string_view optionsText) {
  if (optionsText.empty())
    return 0;
  std::optional<WindowOptions> options = DecodeWindowOptions(optionsText);
  if (!options || !IsUsable(*options))
    return 0;
  // The title is copied before *options is moved into the dialog, because the moved-from options
  // cannot be relied on to still hold it.
  const std::string title = options->title;
  return CWebFrame::RunModal(
      std::make_unique<CCustomDlg>(std::string(optionsText), std::move(*options)), owner, title);
}

}  // namespace lanterna
