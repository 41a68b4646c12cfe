/*
 * Loads the agreement through the loading page on a fixed dark background, runs it modally from
 * the application's licenseUrl, and shows the page's alerts as system message boxes.
 */
#include "client/frames/license_frame.h"

#include <memory>

#include "client/app/app_context.h"
#include "client/platform/message_box.h"
#include "client/platform/text.h"

namespace lanterna {

void CLicenseFrame::LoadContent(CWkeWebkitUI& web) {
  LoadThroughLoadingPage(web, kLicenseBackground, url_);
}

void CLicenseFrame::ShowAlert(std::u16string_view text) {
  // The page's UTF-16 text is converted to UTF-8 once and used for both parts of the box.
  const std::string utf8 = WideToUtf8(text);
  ShowSystemMessageBox(utf8, utf8, MessageBoxIcon::kQuestion);
}

int OpenLicenseFrame(HWND owner) {
  const AppContext* app = App();
  if (app == nullptr)
    return 0;
  return CWebFrame::RunModal(std::make_unique<CLicenseFrame>(app->urls.licenseUrl), owner,
                             kLicenseFrameTitle);
}

}  // namespace lanterna
