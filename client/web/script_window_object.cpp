// "WkeGlobal": the window object every page of the client's windows gets. It
// acts on the window whose page it serves (close, drag, prompt) and hands out
// the client's identity values.
#include <cstdio>

#include "client/app/app_context.h"
#include "client/device/crc.h"
#include "client/kit/window.h"
#include "client/ui/message_dlg.h"
#include "client/web/script_object.h"
#include "client/web/store_host.h"

namespace lanterna {
namespace {

// The version text that BuildVersion hands to pages; it does not depend on the client's identity,
// so it is the one value here that is never undefined.
inline constexpr char kWindowObjectVersion[] = "1.3.0";

// Without a registered host there is no main window: the answer is handle 0, which every IsWindow
// check below rejects.
HWND MainWindowHandle() {
  IStoreHost* host = StoreHost();
  return host != nullptr ? host->StoreWindow() : 0;
}

// Null when there is no app context or it holds no client; each identity getter below then answers
// undefined instead of an empty value.
const ClientInfo* Client() {
  const AppContext* app = App();
  return app != nullptr && app->client ? app->client.get() : nullptr;
}

// Logged in means a client exists and its openid is non-empty; an empty openid reads as false,
// like a missing client.
jsValue IsLogined(ScriptCall& call) {
  const ClientInfo* client = Client();
  return call.Bool(client != nullptr && !client->openid.empty());
}

// The code of a close request ends a modal run with that result.
void RequestClose(HWND window, int code) {
  PostClose(window, code);
}

// The "status" number picks what closes and with which code: 1 closes this window with 1, 2 closes
// it with 0, 3 closes the main window with 1, 4 closes it with 0. Any other status closes this
// window with 0 and answers false.
jsValue CloseFrame(ScriptCall& call) {
  const HWND window = call.self.window;
  if (!IsWindow(window))
    return call.Bool(false);
  const jsValue options = call.Arg(0);
  // A call of the wrong shape still closes the page's window with code 0, but answers false.
  if (call.Count() != 1 || !call.IsObject(options) || !call.IsNumber(call.Get(options, "status"))) {
    RequestClose(window, 0);
    return call.Bool(false);
  }
  switch (call.Int(call.Get(options, "status"))) {
    case 1:
      RequestClose(window, 1);
      return call.Bool(true);
    case 2:
      RequestClose(window, 0);
      return call.Bool(true);
    case 3:
    case 4: {
      // The shared branch reads status again to choose the code: 3 gives 1, 4 gives 0.
      const int code = call.Int(call.Get(options, "status")) == 3 ? 1 : 0;
      // Without a main window nothing closes, yet the answer is still true.
      if (HWND main = MainWindowHandle(); IsWindow(main))
        RequestClose(main, code);
      return call.Bool(true);
    }
    default:
      RequestClose(window, 0);
      return call.Bool(false);
  }
}

// Moves the window by the offset, relative to its current top-left corner: a window at (100, 50)
// given {x: 5, y: -10} goes to (105, 40).
jsValue DragMove(ScriptCall& call) {
  CWindowWnd* window = FromHandle(call.self.window);
  const jsValue offset = call.Arg(0);
  if (window == nullptr || call.Count() != 1 || !call.IsObject(offset))
    return call.Bool(false);
  const jsValue x = call.Get(offset, "x");
  const jsValue y = call.Get(offset, "y");
  if (!call.IsNumber(x) || !call.IsNumber(y))
    return call.Bool(false);
  const UiRect rect = window->GetWindowRect();
  window->MoveWindow(rect.left + call.Int(x), rect.top + call.Int(y));
  return call.Bool(true);
}

jsValue Prompt(ScriptCall& call) {
  const jsValue request = call.Arg(0);
  if (!IsWindow(call.self.window) || call.Count() != 1 || !call.IsObject(request))
    return call.Bool(false);
  const jsValue from = call.Get(request, "from");
  const jsValue text = call.Get(request, "text");
  if (!call.IsNumber(from) || !call.IsText(text))
    return call.Bool(false);
  HWND owner = 0;
  // A "from" of 1 makes the page's own window the owner and 2 makes the main window the owner; any
  // other value answers false without a dialog.
  switch (call.Int(from)) {
    case 1:
      owner = call.self.window;
      break;
    case 2:
      owner = MainWindowHandle();
      break;
    default:
      return call.Bool(false);
  }
  if (!IsWindow(owner))
    return call.Bool(false);
  const std::u16string question = call.Wide(text);
  // True only when the dialog ends confirmed; the question text lives until the call returns, so
  // the view stays valid.
  return call.Bool(ShowPromptDlg(owner, WideStringView(question)) == kMessageConfirmed);
}

// Values are read from the client's identity at the moment of the read.
template <std::string ClientInfo::*Text>
jsValue ClientText(ScriptCall& call) {
  // One getter per ClientInfo string member, chosen by the template argument in kProperties.
  const ClientInfo* client = Client();
  return client != nullptr ? call.engine.jsString(call.es, (client->*Text).c_str())
                           : call.Undefined();
}

template <bool ClientInfo::*Flag>
jsValue ClientFlag(ScriptCall& call) {
  const ClientInfo* client = Client();
  return client != nullptr ? call.Bool(client->*Flag) : call.Undefined();
}

jsValue BuildVersion(ScriptCall& call) {
  return call.engine.jsString(call.es, kWindowObjectVersion);
}

// Verify is the CRC-32 of the hardware text, seeded with 0, written as eight lowercase hex digits
// with leading zeros: a CRC of 0x1a2b reads "00001a2b". hex holds those eight digits and the NUL.
jsValue Verify(ScriptCall& call) {
  const ClientInfo* client = Client();
  if (client == nullptr)
    return call.Undefined();
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(ZlibCrc32(0, client->hardware)));
  return call.engine.jsString(call.es, hex);
}

jsValue Payment(ScriptCall& call) {
  const ClientInfo* client = Client();
  return client != nullptr ? call.engine.jsInt(client->payment) : call.Undefined();
}

jsValue IsNewUser(ScriptCall& call) {
  const AppContext* app = App();
  return app != nullptr ? call.Bool(app->newUser) : call.Undefined();
}

jsValue Version(ScriptCall& call) {
  const ClientInfo* client = Client();
  // The stamp goes out through jsDouble, not jsInt, so it is not cut to the int that jsInt takes.
  return client != nullptr ? call.engine.jsDouble(static_cast<double>(client->buildStamp))
                           : call.Undefined();
}

// Each entry sets either its second slot (values read by pages) or its third (calls that act on a
// window), never both. "Hash" reads hwid and "Token" reads openid.
const ScriptProperty kProperties[] = {
    {"IsLogined", nullptr, &IsLogined},
    {"CloseFrame", nullptr, &CloseFrame},
    {"DragMove", nullptr, &DragMove},
    {"Prompt", nullptr, &Prompt},
    {"BuildVersion", &BuildVersion, nullptr},
    {"OrderName", &ClientText<&ClientInfo::orderName>, nullptr},
    {"Verify", &Verify, nullptr},
    {"Advice", &ClientText<&ClientInfo::advice>, nullptr},
    {"AliPay", &ClientFlag<&ClientInfo::aliPay>, nullptr},
    {"WechatPay", &ClientFlag<&ClientInfo::wechatPay>, nullptr},
    {"Payment", &Payment, nullptr},
    {"IsNewUser", &IsNewUser, nullptr},
    {"Version", &Version, nullptr},
    {"Channel", &ClientText<&ClientInfo::channel>, nullptr},
    {"Hardware", &ClientText<&ClientInfo::hardware>, nullptr},
    {"Hash", &ClientText<&ClientInfo::hwid>, nullptr},
    {"Token", &ClientText<&ClientInfo::openid>, nullptr},
};

}  // namespace

// The same DragMove, with the same argument rules, reachable outside this file.
jsValue WindowDragMove(ScriptCall& call) {
  return DragMove(call);
}

// Built once, on the first call, as a function-local static: kind "WkeGlobal" with no third entry.
const ScriptKindTable& WindowObjectTable() {
  static const ScriptKindTable table{"WkeGlobal", kProperties, nullptr};
  return table;
}

}  // namespace lanterna
