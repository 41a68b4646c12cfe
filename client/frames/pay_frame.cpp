#include "client/frames/pay_frame.h"

#include <memory>

#include "client/app/app_context.h"
#include "client/service/json_error.h"
#include "client/service/json_text.h"
#include "client/ui/message_dlg.h"

namespace lanterna {

void CPayFrame::LoadContent(CWkeWebkitUI& web) {
  LoadThroughLoadingPage(web, kPayBackground, url_);
}

void CPayFrame::PublishObjects(CWkeWebkitUI& web, const wkeWChar* url) {
  RegisterKindTable(ScriptKind::kPay, SalesObjectTable());
  PublishKinds(web, url, {ScriptKind::kPay, ScriptKind::kWindow}, itemText_);
}

CPayFor::CPayFor(std::string url, std::string orderText)
    : url_(std::move(url)), orderText_(std::move(orderText)) {
  // A text that does not parse leaves the record empty; one with a member of
  // the wrong type keeps what was decoded before it.
  try {
    // An order without any member stays empty; LoadContent refuses it.
    (void)DecodeJsonText(orderText_, order_);
  } catch (const JsonError&) {
  }
}

void CPayFor::LoadContent(CWkeWebkitUI& web) {
  if (order_.id != 0 && !order_.order_sn.empty()) {
    LoadThroughLoadingPage(web, kPayForBackground, url_);
    return;
  }
  ShowMessageDlg(0, kBadOrderMessage);
  Close(0);
}

void CPayFor::PublishObjects(CWkeWebkitUI& web, const wkeWChar* url) {
  RegisterKindTable(ScriptKind::kPayFor, PayForObjectTable());
  PublishKinds(web, url, {ScriptKind::kPayFor, ScriptKind::kWindow}, orderText_);
}

int OpenPayFrame(HWND owner, std::string_view itemText) {
  const AppContext* app = App();
  if (app == nullptr)
    return 0;
  return CWebFrame::RunModal(std::make_unique<CPayFrame>(app->urls.payUrl, std::string(itemText)),
                             owner, kPayFrameTitle);
}

int OpenPayForFrame(HWND owner, std::string_view orderText) {
  const AppContext* app = App();
  if (app == nullptr)
    return 0;
  return CWebFrame::RunModal(std::make_unique<CPayFor>(app->urls.payforUrl, std::string(orderText)),
                             owner, kPayForFrameTitle);
}

}  // namespace lanterna
