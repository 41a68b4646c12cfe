// "Login": the login page's object. The page hands the sign-in result to the
// client ("SyncMember") and opens the user agreement ("OpenLicense"); the object
// is bound to the login frame's window.
#include "client/app/app_context.h"
#include "client/frames/login_frame.h"
#include "client/kit/window.h"
#include "client/platform/log.h"
#include "client/platform/shell.h"
#include "client/platform/text.h"
#include "client/service/json_error.h"
#include "client/service/membership.h"

namespace lanterna {
namespace {

jsValue Name(ScriptCall& call) {
  return call.String(call.self.text);
}

// Over the frame when it is still there; otherwise in the user's web browser.
jsValue OpenLicense(ScriptCall& call) {
  if (IsWindow(call.self.window)) {
    PostMessage(call.self.window, kOpenLicenseMessage, 0, 0);
    return call.Bool(true);
  }
  // The page is answered true either way; a refusal is in the log.
  if (const AppContext* app = App(); app != nullptr && !ShellOpen(app->urls.licenseUrl))
    LogWarning("the user agreement could not be opened in the web browser");
  return call.Bool(true);
}

// The login result: {"code":200,"data":{"openid","advanced"}} signs the user
// in; a bare membership ({"status",...}) replaces the membership only. A text
// that is not a JSON object, or whose members have the wrong types, is refused
// and changes nothing (the result is decoded whole before it is applied).
jsValue SyncMember(ScriptCall& call) {
  const jsValue text = call.Arg(0);
  AppContext* app = App();
  if (!IsWindow(call.self.window) || call.Count() != 1 || !call.IsText(text) || app == nullptr ||
      !app->client)
    return call.Bool(false);
  const std::string ansi = WideToAnsi(call.Wide(text));
  try {
    return call.Bool(ApplyLoginResult(ansi, *app->client, app->orderList));
  } catch (const JsonError&) {
    return call.Bool(false);
  }
}

const ScriptProperty kProperties[] = {
    {"Name", &Name, nullptr},
    {"OpenLicense", nullptr, &OpenLicense},
    {"SyncMember", nullptr, &SyncMember},
};

}  // namespace

const ScriptKindTable& LoginObjectTable() {
  static const ScriptKindTable table{"Login", kProperties, nullptr};
  return table;
}

}  // namespace lanterna
