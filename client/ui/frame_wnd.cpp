/*
 * Runs the client's main store window and the script functions its pages may call. InitWindow
 * registers the window as the global main frame and store host, finds its named controls, binds
 * SetUI, SetCallback, PayOrder and PayCenter into the engine, loads the store page, and starts the
 * download part with a 500 ms poll; OnDestroy undoes these steps. Pages, menus and the tray reach
 * the window through private messages that HandleCustomMessage dispatches, and some of those
 * messages carry heap blocks that it takes over. The bound functions get only an exec state, so
 * they check the caller and reach the window through MainFrame(). The pay and login frames run
 * inside the call, and afterwards the calling view is looked up again before the page is called
 * back.
 */
#include "client/ui/frame_wnd.h"

#include <algorithm>
#include <array>

#include "client/app/app_context.h"
#include "client/download/engine_startup.h"
#include "client/download/order_files.h"
#include "client/frames/custom_dlg.h"
#include "client/frames/license_frame.h"
#include "client/frames/login_frame.h"
#include "client/frames/net_disk_frame.h"
#include "client/frames/pay_frame.h"
#include "client/kit/containers.h"
#include "client/kit/control.h"
#include "client/kit/gif_anim.h"
#include "client/kit/menu.h"
#include "client/platform/log.h"
#include "client/platform/single_instance.h"
#include "client/platform/text.h"
#include "client/service/member_info.h"
#include "client/ui/frame_messages.h"
#include "client/ui/message_dlg.h"
#include "client/web/loading_page.h"
#include "client/web/script_bridge.h"
#include "client/web/wke_webkit_ui.h"
#include "client/web/wke_wrapper.h"

namespace lanterna {
namespace {

// Set in InitWindow. OnDestroy and the destructor clear it only while it still points at that
// window, so a newer window's registration is kept.
CFrameWnd* g_mainFrame = nullptr;
// Set through SetLoadingRunner. While it is null, RunLoading yields 0, and the login flow then
// ends as failed.
LoadingRunner g_loadingRunner = nullptr;

// True only with an app context whose client has noClose set; closing then hides the window to the
// tray instead of asking.
bool NoCloseSet() {
  const AppContext* app = App();
  return app != nullptr && app->client->noClose;
}

// The kit classes whose attributes a page may set: buttons, labels, options,
// the two layouts and plain controls.
bool PageMaySetAttributesOf(const CControlUI& control) {
  // GetClass is compared exactly with these six names. Any other control, such as the web view or
  // the tab layout, is refused by SetControlAttributes.
  static constexpr std::array<std::string_view, 6> kClasses = {
      "ButtonUI", "LabelUI", "OptionUI", "HorizontalLayoutUI", "VerticalLayoutUI", "ControlUI"};
  return std::find(kClasses.begin(), kClasses.end(), control.GetClass()) != kClasses.end();
}

// Shown unless it or one of its parents is hidden.
bool IsShown(const CControlUI& control) {
  // Walks up the parent chain, so a visible control inside a hidden layout counts as hidden.
  for (const CControlUI* c = &control; c != nullptr; c = c->GetParent()) {
    if (!c->IsVisible())
      return false;
  }
  return true;
}

// A string argument of at least one character.
bool IsText(CWkeWrapper& engine, jsExecState es, jsValue v) {
  // Non-strings and empty strings are both rejected.
  return engine.jsIsString(v) && engine.jsGetLength(es, v) > 0;
}

// What the bound functions share: the engine, and a call from the store's own
// page with exactly two arguments.
CWkeWrapper* TrustedEngine(jsExecState es) {
  CWkeWrapper* engine = g_wkeWrapper;
  // Null either without an engine or for a caller that IsTrustedCaller rejects. The argument count
  // is checked by each function after this call.
  if (engine == nullptr || !IsTrustedCaller(es))
    return nullptr;
  return engine;
}

// What an untrusted caller gets: undefined.
jsValue Refused() {
  // Without an engine there is no undefined value to get, so 0 is returned.
  return g_wkeWrapper != nullptr ? g_wkeWrapper->jsUndefined() : 0;
}

// "PayCenter" and "PayOrder": (text, callback).
jsValue OpenPayFrame(jsExecState es, bool center) {
  CWkeWrapper* engine = TrustedEngine(es);
  if (engine == nullptr)
    return Refused();
  const jsValue text = engine->jsArg(es, 0);
  const jsValue callback = engine->jsArg(es, 1);
  // A trusted caller with a wrong count, an empty text or a non-function gets false; an untrusted
  // caller gets undefined.
  if (engine->jsArgCount(es) != 2 || !IsText(*engine, es, text) || !engine->jsIsFunction(callback))
    return engine->jsFalse();
  const std::string item = WideToAnsi(engine->jsToTempStringW(es, text));
  const AppContext* app = App();
  if (MainFrame() == nullptr || app == nullptr)
    return engine->jsFalse();
  // The membership as it is before the frame opens.
  const std::string membership = center ? WriteMemberInfo(app->orderList.vip) : item;
  // The view is taken before the frame runs so that it can be looked up again afterwards. For
  // PayOrder the membership text handed back is the page's own item text.
  const wkeWebView view = engine->jsGetWebView(es);
  // Only a frame result of exactly 1 counts as paid; any other code is reported to the page as
  // false.
  const bool paid = MainFrame()->RunPayFrame(center, item) == 1;
  // The calling page's view may have gone while the frame ran.
  if (CWkeWebkitUI::FromView(view) == nullptr)
    return engine->jsUndefined();
  // The page's callback is called as callback(membership, paid), and whatever it returns goes back
  // to the page.
  jsValue arguments[2] = {engine->jsStringW(es, AnsiToWide(membership).c_str()),
                          paid ? engine->jsTrue() : engine->jsFalse()};
  return engine->jsCallGlobal(es, callback, arguments, 2);
}

}  // namespace

void SetLoadingRunner(LoadingRunner runner) {
  g_loadingRunner = runner;
}

// SetUI(name, [{key, value}, ...]) skips entries that are not objects or whose key or value is not
// non-empty text. It returns true only when the main frame exists and accepts the control, even if
// no entry survived.
jsValue SetUI(jsExecState es) {
  CWkeWrapper* engine = TrustedEngine(es);
  if (engine == nullptr)
    return Refused();
  const jsValue name = engine->jsArg(es, 0);
  const jsValue items = engine->jsArg(es, 1);
  if (engine->jsArgCount(es) != 2 || !IsText(*engine, es, name) || !engine->jsIsArray(items))
    return engine->jsFalse();
  // Control names are kit texts (UTF-8); the page's name goes through UTF-16 first.
  const std::string control = WideToUtf8(Utf8ToWide(engine->jsToTempString(es, name)));
  std::vector<std::pair<std::string, std::string>> attributes;
  const int count = engine->jsGetLength(es, items);
  for (int i = 0; i < count; ++i) {
    const jsValue item = engine->jsGetAt(es, items, i);
    if (!engine->jsIsObject(item))
      continue;
    const jsValue key = engine->jsGet(es, item, "key");
    if (!IsText(*engine, es, key))
      continue;
    const jsValue value = engine->jsGet(es, item, "value");
    if (!IsText(*engine, es, value))
      continue;
    std::string keyText = WideToUtf8(engine->jsToTempStringW(es, key));
    attributes.emplace_back(std::move(keyText), WideToUtf8(engine->jsToTempStringW(es, value)));
  }
  CFrameWnd* frame = MainFrame();
  return frame != nullptr && frame->SetControlAttributes(control, attributes) ? engine->jsTrue()
                                                                              : engine->jsFalse();
}

// Stores the function as a global under the given name, replacing any earlier one. RunLoginFlow
// reads OnLoginSuccess and OnLoginFailed from that same global object.
jsValue SetCallback(jsExecState es) {
  CWkeWrapper* engine = TrustedEngine(es);
  if (engine == nullptr)
    return Refused();
  const jsValue name = engine->jsArg(es, 0);
  const jsValue function = engine->jsArg(es, 1);
  if (engine->jsArgCount(es) != 2 || !IsText(*engine, es, name) || !engine->jsIsFunction(function))
    return engine->jsFalse();
  const std::string key = engine->jsToTempString(es, name);
  engine->jsSet(es, engine->jsGlobalObject(es), key.c_str(), function);
  return engine->jsTrue();
}

jsValue PayCenter(jsExecState es) {
  return OpenPayFrame(es, true);
}

jsValue PayOrder(jsExecState es) {
  return OpenPayFrame(es, false);
}

CFrameWnd::CFrameWnd() = default;

// Each global is cleared only if it still names this window, so a destructor that runs after a
// newer window registered leaves that registration alone.
CFrameWnd::~CFrameWnd() {
  if (g_mainFrame == this)
    g_mainFrame = nullptr;
  if (StoreHost() == this)
    SetStoreHost(nullptr);
}

CFrameWnd* MainFrame() {
  return g_mainFrame;
}

HWND CFrameWnd::CreateMainWindow() {
  return Create(0, kMainWindowTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_WINDOWEDGE);
}

// Only "WkeWebkit" becomes a web view, with this window receiving its URL, new-view and alert
// callbacks; every other class name goes to the base.
CControlUI* CFrameWnd::CreateControl(std::string_view className) {
  if (className != "WkeWebkit")
    return WindowImplBase::CreateControl(className);
  auto* view = new CWkeWebkitUI();
  view->SetCallback(this);
  return view;
}

// Loads a generated loading page that carries the URL, instead of the URL itself. Nothing happens
// before InitWindow has found the view, or without an engine.
void CFrameWnd::Navigate(const std::string& url) {
  if (webkit_ == nullptr || g_wkeWrapper == nullptr)
    return;
  const std::u16string page = BuildLoadingPage("#202126", AnsiToWide(url));
  g_wkeWrapper->wkeLoadHTMLW(webkit_->GetWebView(), page.c_str());
}

// The globals come first so that the bound functions and the store host resolve to this window.
// The controls are then looked up by name and may be null, and Navigate relies on webkit_ having
// been found.
void CFrameWnd::InitWindow() {
  g_mainFrame = this;
  SetStoreHost(this);
  CenterWindow();
  rightTabs_ = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl("RightTablayout"));
  webkit_ = dynamic_cast<CWkeWebkitUI*>(m_pm.FindControl("Webkit"));
  loading_ = dynamic_cast<CGifAnimUI*>(m_pm.FindControl("Loading"));
  // A GIF without frames is never started. SetControlAttributes stops it once a page hides it.
  if (loading_ != nullptr && loading_->HasFrames())
    loading_->PlayGif();
  if (g_wkeWrapper != nullptr) {
    g_wkeWrapper->jsBindFunction("SetUI", &SetUI, 2);
    g_wkeWrapper->jsBindFunction("SetCallback", &SetCallback, 2);
    g_wkeWrapper->jsBindFunction("PayOrder", &PayOrder, 2);
    g_wkeWrapper->jsBindFunction("PayCenter", &PayCenter, 2);
  }
  // Advice is hidden without an app context or without an advice link; OnClick checks the same
  // condition again before opening it.
  if (const AppContext* app = App(); app == nullptr || app->initConfig.advice.empty()) {
    if (CControlUI* advice = m_pm.FindControl("Advice"))
      advice->SetVisible(false);
  }
  CreateTray();
  if (const AppContext* app = App())
    Navigate(app->urls.gameUrl);
  // The download part is registered as the virtual window "DownloadFrame" to receive its
  // notifications. Each 500 ms tick of kPollTimer calls its PollTasks.
  downloads_ = std::make_unique<CGameDownload>(m_pm, GetHWND(), StartedDownloadEngine());
  AddVirtualWnd("DownloadFrame", downloads_.get());
  SetTimer(kPollTimer, 500);
  // From now on a second start brings this window to the front. The wake comes
  // on the main loop; it is posted so that it takes its turn with the other messages.
  const HWND self = GetHWND();
  // The wake arrives as WM_COPYDATA with kWakeMessage and lParam 0, which HandleCustomMessage
  // turns into BringToFront.
  SingleInstance::SetWakeHandler(
      [self] { lanterna::PostMessage(self, WM_COPYDATA, kWakeMessage, 0); });
}

// The wake handler is dropped first so that no further wake is posted to the closing window.
// handled stays false so that the base's own destroy handling still runs.
LRESULT CFrameWnd::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) {
  SingleInstance::SetWakeHandler(nullptr);
  tray_.Remove();
  KillTimer(kPollTimer);
  if (downloads_) {
    // Tasks are not kept across runs: every engine task ends with the window.
    downloads_->StopAll();
    RemoveVirtualWnd("DownloadFrame");
    downloads_.reset();
  }
  KillTimer(kRestoreTimer);
  if (g_mainFrame == this)
    g_mainFrame = nullptr;
  if (StoreHost() == this)
    SetStoreHost(nullptr);
  // The controls go with the window.
  webkit_ = nullptr;
  rightTabs_ = nullptr;
  loading_ = nullptr;
  handled = false;
  return 0;
}

// Minimises now and restores after 100 ms through kRestoreTimer, whose tick also flashes the
// window. Killing the timer first makes repeated wakes restart the 100 ms rather than add timers.
void CFrameWnd::BringToFront() {
  if (!IsVisible())
    ShowWindow(true);
  KillTimer(kRestoreTimer);
  SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  SetTimer(kRestoreTimer, 100);
}

// Only kMessageConfirmed destroys the window. Any other answer keeps it and returns false.
bool CFrameWnd::ConfirmAndExit() {
  if (ShowPromptDlg(GetHWND(), std::string_view(kExitQuestion)) != kMessageConfirmed)
    return false;
  DestroyWindow();
  return true;
}

void CFrameWnd::OnCloseButton() {
  if (NoCloseSet()) {
    HideToTray();
    return;
  }
  ConfirmAndExit();
}

// Pages above 99 are ignored. WPARAM is unsigned, so no negative value gets through; for example,
// DownloadBar's 1 selects the second page.
void CFrameWnd::SelectRightPage(WPARAM page) {
  if (rightTabs_ != nullptr && page <= 99)
    rightTabs_->SelectItem(static_cast<int>(page));
}

// SC_CLOSE never reaches the default handling: with noClose it hides to the tray, and otherwise
// the window is raised and no longer topmost before the exit prompt. Any other command except
// kMaximizeByCaption is left unhandled.
LRESULT CFrameWnd::OnSysCommand(WPARAM command, bool& handled) {
  if (command == SC_CLOSE) {
    handled = true;
    if (NoCloseSet()) {
      HideToTray();
      return 0;
    }
    FlashWindow();
    SetTopmost(false);
    CWindowWnd::BringToFront();
    ConfirmAndExit();
    return 0;
  }
  if (command == kMaximizeByCaption) {
    handled = true;  // the window never maximises from its caption
    return 0;
  }
  handled = false;
  return 0;
}

// handled starts false, so unknown messages and unknown timer ids fall through to the default
// handling. Every branch returns 0.
LRESULT CFrameWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = false;
  switch (msg) {
    case WM_SYSCOMMAND:
      return OnSysCommand(wParam, handled);
    case WM_COPYDATA:
      // Only the wake of a second start; its data is not read.
      handled = true;
      if (wParam == kWakeMessage)
        BringToFront();
      return 0;
    case WM_TIMER:
      if (wParam == kRestoreTimer) {
        handled = true;
        KillTimer(kRestoreTimer);
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        FlashWindow();
        return 0;
      }
      if (wParam == kPollTimer) {
        handled = true;
        if (downloads_)
          downloads_->PollTasks();
        return 0;
      }
      return 0;
    case TrayIcon:
      handled = true;
      // Only a tray event whose lParam equals WM_COMMAND is acted on; other mouse events are taken
      // and ignored.
      if (static_cast<UINT>(lParam) == WM_COMMAND)
        OnTrayCommand(wParam);
      return 0;
    case OpenOptions:
      handled = true;
      OpenOptionsDialog();
      return 0;
    case MenuCommand:
    case WM_MENUCLICK: {  // a kit menu's command block, owned by the receiver
      handled = true;
      // The receiver owns the block: unique_ptr deletes it on return, also when there is no
      // download part, so the sender must allocate it with new and must not free it.
      const std::unique_ptr<MenuCmd> command(reinterpret_cast<MenuCmd*>(wParam));
      if (command && downloads_)
        downloads_->OnMenuCommand(command->szName, command->szUserData);
      return 0;
    }
    case AddDownload: {
      handled = true;
      // Ownership moves to the download part when there is one; otherwise the request is deleted
      // here.
      std::unique_ptr<DownloadRequest> request(reinterpret_cast<DownloadRequest*>(wParam));
      if (request && downloads_)
        downloads_->AddDownload(std::move(request));
      return 0;
    }
    case ConfirmExit:
      handled = true;
      ConfirmAndExit();
      return 0;
    case SelectPage:
      handled = true;
      SelectRightPage(wParam);
      return 0;
    case UserLogin:
      handled = true;
      RunLoginFlow();
      return 0;
    case OpenAgreement:
      handled = true;
      OpenLicenseFrame(GetHWND());
      return 0;
    default:
      return 0;
  }
}

// Runs on every URL change, so each newly loaded page again gets the store and window script
// objects.
void CFrameWnd::OnUrlChanged(CWkeWebkitUI* web, const wkeWChar* url) {
  if (web != nullptr)
    PublishScriptObjects(web->GetWebView(), url, GetHWND(),
                         {ScriptKind::kStore, ScriptKind::kWindow});
}

// A request for a new window reuses the existing view; null info or a null web view refuses it.
wkeWebView CFrameWnd::OnCreateView(CWkeWebkitUI* web, const wkeNewViewInfo* info) {
  return info != nullptr && web != nullptr ? web->GetWebView() : nullptr;
}

// A null message shows an empty dialog.
void CFrameWnd::OnAlertBox(CWkeWebkitUI*, const wkeWChar* message) {
  ShowMessageDlg(GetHWND(), WideStringView(message != nullptr ? message : u""));
}

bool CFrameWnd::SetControlAttributes(
    std::string_view name, const std::vector<std::pair<std::string, std::string>>& items) {
  CControlUI* control = m_pm.FindControl(name);
  if (control == nullptr || !PageMaySetAttributesOf(*control))
    return false;
  // Values that name images go through the kit's resource loader, which keeps
  // to the skin's own resources.
  for (const auto& [key, value] : items)
    control->SetAttribute(key, value);
  // If the attributes just set hid the loading GIF or one of its parents, its playback stops; for
  // example, a page that sets visible to false on the layout holding "Loading".
  if (loading_ != nullptr && loading_->IsPlaying() && !IsShown(*loading_))
    loading_->StopGif();
  return true;
}

int CFrameWnd::OpenWebDialog(HWND owner, const std::string& optionsText) {
  return lanterna::OpenWebDialog(owner, optionsText);
}

// For method 1 the runner receives {"method":1}. The result is 0 without a runner, or once the
// window is gone.
int CFrameWnd::RunLoading(int method) {
  if (g_loadingRunner == nullptr || !IsWindow())
    return 0;
  const std::string argument = "{\"method\":" + std::to_string(method) + "}";
  return g_loadingRunner(argument, GetHWND());
}

// The order files and net disk frames count as successful only when they return exactly 1.
bool CFrameWnd::OpenOrderFiles(const std::string& orderText) {
  return ::lanterna::OpenOrderFiles(GetHWND(), orderText) == 1;
}

bool CFrameWnd::OpenNetDisk(const std::string& fileText) {
  return OpenNetDiskFrame(GetHWND(), fileText) == 1;
}

int CFrameWnd::RunLoginFrame() {
  return OpenLoginFrame(GetHWND());
}

int CFrameWnd::RunPayFrame(bool center, const std::string& text) {
  return center ? OpenPayFrame(GetHWND(), text) : OpenPayForFrame(GetHWND(), text);
}

// The page's two callbacks are read before any frame opens; if either is missing, no sign-in
// starts and the page hears nothing.
void CFrameWnd::RunLoginFlow() {
  CWkeWrapper* engine = g_wkeWrapper;
  if (engine == nullptr || webkit_ == nullptr)
    return;
  const wkeWebView view = webkit_->GetWebView();
  jsExecState es = engine->wkeGlobalExec(view);
  const jsValue global = engine->jsGlobalObject(es);
  const jsValue failed = engine->jsGet(es, global, "OnLoginFailed");
  const jsValue succeeded = engine->jsGet(es, global, "OnLoginSuccess");
  if (!engine->jsIsFunction(failed) || !engine->jsIsFunction(succeeded)) {
    // The page cannot be told the outcome: the sign-in is not started.
    LogWarning("Sign-in not started: the page's OnLoginSuccess/OnLoginFailed could not be read");
    return;
  }
  // Short-circuits in order: if CanSignIn fails, no login frame opens; if the frame does not
  // return 1, the loading runner does not run; any failing step selects OnLoginFailed.
  bool signedIn = CanSignIn() && RunLoginFrame() == 1 && RunLoading(1) == 1;
  // The window (and its view) may have gone while the frames ran.
  if (!IsWindow() || CWkeWebkitUI::FromView(view) == nullptr)
    return;
  // Both callbacks are called with no arguments.
  engine->jsCallGlobal(es, signedIn ? succeeded : failed, nullptr, 0);
}

// The close and minimise buttons are handled before the base sees the notification; closing goes
// through the same noClose rule as the system menu.
void CFrameWnd::Notify(TNotifyUI& msg) {
  if (msg.Is("click") && msg.IsSender("closebtn")) {
    OnCloseButton();
    return;
  }
  if (msg.Is("click") && msg.IsSender("minbtn")) {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    return;
  }
  WindowImplBase::Notify(msg);
}

// Buttons that work without an app context are matched first; the four navigation bars need an app
// context for their URLs and do nothing without one.
void CFrameWnd::OnClick(TNotifyUI& msg) {
  const AppContext* app = App();
  if (msg.IsSender("menubtn")) {
    OpenMainMenu(msg.pSender);
  } else if (msg.IsSender("PreviousUI")) {
    SelectRightPage(0);
  } else if (msg.IsSender("Advice")) {
    if (app != nullptr && !app->initConfig.advice.empty())
      OpenInShell(app->initConfig.advice);
  } else if (msg.IsSender("ToOpenDir")) {
    if (app != nullptr)
      OpenInShell(WideToUtf8(app->client->downloadDir));
  } else if (msg.IsSender("ClientVer")) {
    CountClientVerClick();
  } else if (msg.IsSender("DownloadBar")) {
    SelectRightPage(1);
  } else if (app != nullptr) {
    if (msg.IsSender("SingleBar")) {
      NavigateTo(app->urls.gameUrl);
    } else if (msg.IsSender("GamesBar")) {
      NavigateTo(app->urls.ordersUrl);
    } else if (msg.IsSender("UsageBar")) {
      NavigateTo(app->urls.usageUrl);
    } else if (msg.IsSender("MultipleBar")) {
      NavigateTo(app->urls.onlineUrl);
    }
  }
}

}  // namespace lanterna
