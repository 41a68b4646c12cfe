// "Lanterna": the store object of the main window's page and of the web
// dialogs' pages. Always bound to the main window; what it needs of it goes
// through the store host.
#include <array>

#include "client/app/app_context.h"
#include "client/frames/window_options.h"
#include "client/kit/window.h"
#include "client/platform/text.h"
#include "client/service/json_document.h"
#include "client/service/json_error.h"
#include "client/ui/frame_messages.h"
#include "client/web/script_object.h"
#include "client/web/script_values.h"
#include "client/web/store_host.h"
#include "client/web/wke_webkit_ui.h"

namespace lanterna {
namespace {

// The host, while the main window this object is bound to exists.
IStoreHost* LiveHost(const ScriptCall& call) {
  IStoreHost* host = StoreHost();
  if (host == nullptr || call.self.window == 0 || !IsWindow(call.self.window) ||
      host->StoreWindow() != call.self.window)
    return nullptr;
  return host;
}

// Calls a page callback after a modal run, unless the calling page's view has
// gone meanwhile (its window closed under it).
jsValue CallBackAfter(const ScriptCall& call, wkeWebView view, jsValue callback,
                      std::span<jsValue> arguments) {
  if (CWkeWebkitUI::FromView(view) == nullptr)
    return call.Undefined();
  return call.CallBack(callback, arguments);
}

jsValue NewWindow(ScriptCall& call) {
  IStoreHost* host = LiveHost(call);
  if (host == nullptr)
    return call.Bool(false);
  const jsValue options = call.Arg(0);
  const jsValue callback = call.Arg(1);
  if (call.Count() != 2 || !call.IsObject(options) || !call.IsFunction(callback))
    return call.Bool(false);
  const jsValue url = call.Get(options, "url");
  const jsValue title = call.Get(options, "title");
  const jsValue callbackName = call.Get(options, "callback");
  const jsValue background = call.Get(options, "background");
  const jsValue width = call.Get(options, "width");
  const jsValue height = call.Get(options, "height");
  const jsValue isDelay = call.Get(options, "isDelay");
  const jsValue isUntitled = call.Get(options, "isUntitled");
  const jsValue isMainChild = call.Get(options, "isMainChild");
  if (!call.IsText(url) || !call.IsText(callbackName) || !call.IsNumber(width) ||
      !call.IsNumber(height) || call.Int(width) <= 0 || call.Int(height) <= 0 ||
      !call.IsBoolean(isDelay) || !call.IsBoolean(isUntitled) || !call.IsBoolean(isMainChild))
    return call.Bool(false);

  WindowOptions record;
  record.url = WideToAnsi(call.Wide(url));
  if (call.IsText(title))
    record.title = WideToAnsi(call.Wide(title));
  if (call.IsText(background))
    record.background = WideToAnsi(call.Wide(background));
  record.isDelay = !record.background.empty() && call.Truth(isDelay);
  record.width = static_cast<std::uint32_t>(call.Int(width));
  record.height = static_cast<std::uint32_t>(call.Int(height));
  record.isUntitled = call.Truth(isUntitled);
  record.isMainChild = call.Truth(isMainChild);
  record.callback = WideToAnsi(call.Wide(callbackName));

  // The page keeps its callback under the name it gave.
  call.engine.jsSet(call.es, call.engine.jsGlobalObject(call.es), record.callback.c_str(),
                    callback);
  const wkeWebView view = call.engine.jsGetWebView(call.es);
  // Every store object is bound to the main window, so both choices name it.
  const HWND owner = call.self.window;
  const int result = host->OpenWebDialog(owner, EncodeWindowOptions(record));
  std::array<jsValue, 1> arguments{call.Bool(result == 1)};
  return CallBackAfter(call, view, callback, arguments);
}

// The loading dialog of a service call over the main window; true when its
// answer is stored (false at once when the main window is gone).
bool LoadOverMainWindow(const ScriptCall& call, int method) {
  IStoreHost* host = LiveHost(call);
  return host != nullptr && host->RunLoading(method) == 1;
}

jsValue GetMember(ScriptCall& call) {
  const jsValue callback = call.Arg(0);
  if (call.Count() != 1 || !call.IsFunction(callback))
    return call.Bool(false);
  const wkeWebView view = call.engine.jsGetWebView(call.es);
  const AppContext* app = App();
  const bool done = LoadOverMainWindow(call, 2) && app != nullptr;
  std::array<jsValue, 2> arguments{
      call.String(done ? WriteMemberInfo(app->orderList.vip) : std::string()), call.Bool(done)};
  return CallBackAfter(call, view, callback, arguments);
}

jsValue GetOrders(ScriptCall& call) {
  const jsValue callback = call.Arg(0);
  if (call.Count() != 1 || !call.IsFunction(callback))
    return call.Bool(false);
  const wkeWebView view = call.engine.jsGetWebView(call.es);
  std::array<jsValue, 1> arguments{call.Bool(LoadOverMainWindow(call, 1))};
  return CallBackAfter(call, view, callback, arguments);
}

jsValue SelectTab(ScriptCall& call) {
  const jsValue index = call.Arg(0);
  if (call.Count() == 1 && call.IsNumber(index)) {
    const int page = call.Int(index);
    if (page >= 0 && page <= 99 && LiveHost(call) != nullptr)
      PostMessage(call.self.window, SelectPage, static_cast<WPARAM>(page),
                  static_cast<LPARAM>(page));
  }
  return call.Bool(false);
}

jsValue CheckOption(ScriptCall& call) {
  const AppContext* app = App();
  if (app == nullptr || !app->newUser || LiveHost(call) == nullptr)
    return call.Bool(false);
  PostMessage(call.self.window, OpenOptions, 0, 0);
  return call.Bool(true);
}

// "ChoiceFiles" and "NetDisk": an order or file text for a window of the main window.
template <bool (IStoreHost::*Open)(const std::string&)>
jsValue OpenWithText(ScriptCall& call) {
  const jsValue text = call.Arg(0);
  if (call.Count() != 1 || !call.IsText(text))
    return call.Bool(false);
  const std::string ansi = Utf8ToAnsi(call.Narrow(text));
  IStoreHost* host = LiveHost(call);
  return call.Bool(host != nullptr && (host->*Open)(ansi));
}

// "SyncProducts" and "SyncOrders": decodes the page's one text argument (wide
// text in the ANSI code page) into a record of the application in place. A text
// that is not JSON changes nothing; a value of the wrong kind stops the decoding
// there, the members before it keeping their new values. False when the
// argument is not a non-empty text or there is no application.
template <class Record>
bool SyncRecord(ScriptCall& call, Record AppContext::*member) {
  const jsValue text = call.Arg(0);
  AppContext* app = App();
  if (call.Count() != 1 || !call.IsText(text) || app == nullptr)
    return false;
  const std::string ansi = WideToAnsi(call.Wide(text));
  if (ansi.empty())
    return false;
  try {
    const JsonDocument document = ParseJsonText(ansi);
    // A text without any member changes nothing; the callers judge the record's code.
    (void)Decode(JsonCursor(&document), app->*member);
  } catch (const JsonError&) {
  }
  return true;
}

jsValue SyncProducts(ScriptCall& call) {
  AppContext* app = App();
  if (!SyncRecord(call, &AppContext::store) || app->store.code != 200)
    return call.Bool(false);
  if (app->client && app->client->openid.empty()) {
    if (LiveHost(call) == nullptr)
      return call.Bool(false);
    PostMessage(call.self.window, UserLogin, 0, 0);
  }
  return call.Bool(true);
}

jsValue SyncOrders(ScriptCall& call) {
  return call.Bool(SyncRecord(call, &AppContext::orderList) && App()->orderList.code == 200);
}

jsValue StartLogin(ScriptCall& call) {
  IStoreHost* host = LiveHost(call);
  // Until the client has its login frame there is nothing to start.
  if (host == nullptr || !host->CanSignIn())
    return call.Bool(false);
  PostMessage(call.self.window, UserLogin, 0, 0);
  return call.Bool(true);
}

jsValue Advanced(ScriptCall& call) {
  const AppContext* app = App();
  return app != nullptr ? ScriptObjectOf(call, app->orderList.vip) : call.Undefined();
}

jsValue Orders(ScriptCall& call) {
  const AppContext* app = App();
  return app != nullptr ? ScriptValueOf(call, app->orderList.data) : call.Undefined();
}

jsValue Games(ScriptCall& call) {
  const AppContext* app = App();
  return app != nullptr ? ScriptValueOf(call, app->store.items) : call.Undefined();
}

jsValue Member(ScriptCall& call) {
  const AppContext* app = App();
  return app != nullptr ? ScriptValueOf(call, app->store.vips) : call.Undefined();
}

// "Order": the page's order text (read by nothing).
bool SetStoreProperty(ScriptCall& call, std::string_view name, jsValue value) {
  if (name != "Order")
    return false;
  call.self.text = call.Narrow(value);
  return true;
}

const ScriptProperty kProperties[] = {
    {"NewWindow", nullptr, &NewWindow},
    {"GetMember", nullptr, &GetMember},
    {"SelectTab", nullptr, &SelectTab},
    {"GetOrders", nullptr, &GetOrders},
    {"CheckOption", nullptr, &CheckOption},
    {"ChoiceFiles", nullptr, &OpenWithText<&IStoreHost::OpenOrderFiles>},
    {"NetDisk", nullptr, &OpenWithText<&IStoreHost::OpenNetDisk>},
    {"SyncProducts", nullptr, &SyncProducts},
    {"SyncOrders", nullptr, &SyncOrders},
    {"UserLogin", nullptr, &StartLogin},
    {"Advanced", &Advanced, nullptr},
    {"Orders", &Orders, nullptr},
    {"Games", &Games, nullptr},
    {"Member", &Member, nullptr},
};

}  // namespace

const ScriptKindTable& StoreObjectTable() {
  static const ScriptKindTable table{"Lanterna", kProperties, &SetStoreProperty};
  return table;
}

}  // namespace lanterna
