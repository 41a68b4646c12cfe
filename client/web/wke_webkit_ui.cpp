#include "client/web/wke_webkit_ui.h"

#include <cairo.h>

#include <charconv>
#include <cstring>

#include "client/kit/paint_manager.h"
#include "client/platform/paths.h"
#include "client/platform/text.h"
#include "client/web/page_origin.h"
#include "client/web/wke_wrapper.h"

namespace lanterna {
namespace {

// The settings block the control hands to wkeConfigure: all zero.
static_assert(sizeof(wkeSettings) == 1236);

constexpr char kUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/116.0.0.0 Safari/537.36 Edg/116.0.1938.43";

std::map<wkeWebView, CWkeWebkitUI*>& ViewTable() {
  static std::map<wkeWebView, CWkeWebkitUI*> table;
  return table;
}

CWkeWrapper* Engine() {
  return g_wkeWrapper;
}

std::u16string Truncated(std::u16string text) {
  if (text.size() > CWkeWebkitUI::kMaxAddress)
    text.resize(CWkeWebkitUI::kMaxAddress);
  return text;
}

const wkeWChar* StringW(const wkeString s) {
  const wkeWChar* w = Engine() ? Engine()->wkeGetStringW(s) : nullptr;
  return w ? w : u"";
}

bool ContainsErrorPage(std::u16string_view url) {
  static constexpr std::u16string_view kName = u"error.html";
  if (url.size() < kName.size())
    return false;
  for (size_t i = 0; i + kName.size() <= url.size(); ++i) {
    if (EqualsIgnoreAsciiCase(url.substr(i, kName.size()), kName))
      return true;
  }
  return false;
}

CWkeWebkitUI* Self(void* param) {
  return static_cast<CWkeWebkitUI*>(param);
}

}  // namespace

CWkeWebkitUI::CWkeWebkitUI() {
  if (Engine())
    view_ = Engine()->wkeCreateWebView();
  ViewTable()[view_] = this;
  // "file://" + the executable's folder + "error.html".
  std::string folder = ExecutablePath().parent_path().string();
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  errorPage_ = Truncated(Utf8ToWide("file://" + folder + "error.html"));
}

CWkeWebkitUI::~CWkeWebkitUI() {
  auto it = ViewTable().find(view_);
  if (it != ViewTable().end() && it->second == this)
    ViewTable().erase(it);
  if (CPaintManagerUI* manager = GetManager())
    manager->KillTimer(this, kRepaintTimerId);
  if (Engine() && view_)
    Engine()->wkeDestroyWebView(view_);
}

CWkeWebkitUI* CWkeWebkitUI::FromView(wkeWebView view) {
  auto it = ViewTable().find(view);
  return it == ViewTable().end() ? nullptr : it->second;
}

std::string_view CWkeWebkitUI::GetClass() const {
  return "WkeWebkitUI";
}

void* CWkeWebkitUI::GetInterface(std::string_view name) {
  if (name == "WkeWebkit" || EqualsIgnoreAsciiCase(name, "Control"))
    return this;
  return nullptr;
}

void CWkeWebkitUI::SetPos(const UiRect& rc, bool needInvalidate) {
  position_ = rc;
  pixels_.clear();  // the next paint makes a buffer of the new size
  CDrawSurfaceUI::SetPos(rc, needInvalidate);
  if (Engine())
    Engine()->wkeResize(view_, rc.right - rc.left, rc.bottom - rc.top);
}

void CWkeWebkitUI::DoInit() {
  CWkeWrapper* engine = Engine();
  if (!engine)
    return;
  engine->wkeSetName(view_, WideToAnsi(Utf8ToWide(GetName())).c_str());
  if (CPaintManagerUI* manager = GetManager())
    manager->SetTimer(this, kRepaintTimerId, kRepaintPeriodMs);
  engine->wkeOnTitleChanged(view_, &CWkeWebkitUI::OnTitle, this);
  engine->wkeOnURLChanged(view_, &CWkeWebkitUI::OnUrl, this);
  engine->wkeOnNavigation(view_, &CWkeWebkitUI::OnNavigate, this);
  engine->wkeOnCreateView(view_, &CWkeWebkitUI::OnNewView, this);
  engine->wkeOnDocumentReady(view_, &CWkeWebkitUI::OnReady, this);
  engine->wkeOnLoadingFinish(view_, &CWkeWebkitUI::OnFinish, this);
  engine->wkeOnConsoleMessage(view_, &CWkeWebkitUI::OnConsole, this);
  engine->wkeOnAlertBox(view_, &CWkeWebkitUI::OnAlert, this);
  wkeSettings settings;
  std::memset(&settings, 0, sizeof settings);
  engine->wkeConfigure(&settings);
  engine->wkeSetUserAgent(view_, kUserAgent);
  engine->jsBindFunction("CallNative", &CallNative, 2);
  if (!pageAddress_.empty())
    LoadUrl(pageAddress_);
}

void CWkeWebkitUI::LoadUrl(const std::u16string& url) {
  if (Engine())
    Engine()->wkeLoadW(view_, url.c_str());
}

std::uint8_t CWkeWebkitUI::ParseAlpha(std::string_view text) {
  // Decimal like the C library reads it: leading blanks, a sign, digits up to the
  // first other character; no digits reads as 0.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 0xFFFFFFFFLL)
      break;  // already above 255 either way
  }
  if (negative)
    value = -value;
  // Greater than 255 as an unsigned number (every negative value is) gives 255.
  if (value < 0 || value > 255)
    return 255;
  return static_cast<std::uint8_t>(value);
}

void CWkeWebkitUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "homepage") {
    pageAddress_ = Truncated(Utf8ToWide(value));
  } else if (name == "alpha") {
    alpha_ = ParseAlpha(value);
  } else {
    CDrawSurfaceUI::SetAttribute(name, value);
  }
}

void CWkeWebkitUI::DoPaint(cairo_t* cr, const UiRect& paintRect) {
  CDrawSurfaceUI::DoPaint(cr, paintRect);
  const int width = position_.right - position_.left;
  const int height = position_.bottom - position_.top;
  if (width <= 0 || height <= 0 || !Engine())
    return;
  if (pixels_.empty()) {
    // The new buffer exists before the old one goes.
    std::vector<std::uint32_t> fresh(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    pixels_.swap(fresh);
    pixelWidth_ = width;
    pixelHeight_ = height;
  }
  // The engine writes a frame of the view's size: never let it differ from the buffer's.
  if (Engine()->wkeGetWidth(view_) != pixelWidth_ || Engine()->wkeGetHeight(view_) != pixelHeight_)
    Engine()->wkeResize(view_, pixelWidth_, pixelHeight_);
  if (Engine()->wkeGetWidth(view_) != pixelWidth_ || Engine()->wkeGetHeight(view_) != pixelHeight_)
    return;
  // The engine copies only when it has a new frame.
  Engine()->wkePaint2(view_, pixels_.data(), 0);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels_.data()), CAIRO_FORMAT_ARGB32, pixelWidth_,
      pixelHeight_, pixelWidth_ * 4);
  cairo_save(cr);
  if (alpha_ == 255)
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_rectangle(cr, 0, 0, pixelWidth_, pixelHeight_);
  cairo_clip(cr);
  if (alpha_ == 255)
    cairo_paint(cr);
  else
    cairo_paint_with_alpha(cr, alpha_ / 255.0);
  cairo_restore(cr);
  cairo_surface_destroy(surface);
}

void CWkeWebkitUI::DoEvent(TEventUI& event) {
  CWkeWrapper* engine = Engine();
  if (event.Type == UIEVENT_SETCURSOR)
    return;  // the only event the kit does not see
  if (engine) {
    const UiRect pos = GetPos();
    const int x = event.ptMouse.x - pos.left;
    const int y = event.ptMouse.y - pos.top;
    const unsigned flags = static_cast<unsigned>(event.lParam);
    switch (event.Type) {
      case UIEVENT_KEYDOWN:
        engine->wkeFireKeyDownEvent(view_, event.chKey, flags, 0);
        break;
      case UIEVENT_KEYUP:
        engine->wkeFireKeyUpEvent(view_, event.chKey, flags, 0);
        break;
      case UIEVENT_CHAR:
        engine->wkeFireKeyPressEvent(view_, event.chKey, flags, 0);
        break;
      case UIEVENT_MOUSEMOVE:
      case UIEVENT_MOUSELEAVE:
      case UIEVENT_MOUSEENTER:
        engine->wkeFireMouseEvent(view_, 0x0200, x, y, static_cast<unsigned>(event.wParam) & 0x1F);
        break;
      case UIEVENT_BUTTONDOWN:
        engine->wkeFireMouseEvent(view_, 0x0201, x, y, event.wKeyState);
        break;
      case UIEVENT_BUTTONUP:
        engine->wkeFireMouseEvent(view_, 0x0202, x, y, event.wKeyState);
        break;
      case UIEVENT_RBUTTONDOWN:
        engine->wkeFireMouseEvent(view_, 0x0204, x, y, event.wKeyState);
        break;
      case UIEVENT_DBLCLICK:
        engine->wkeFireMouseEvent(view_, 0x0203, x, y, event.wKeyState);
        break;
      case UIEVENT_CONTEXTMENU:
        engine->wkeFireContextMenuEvent(view_, x, y, static_cast<unsigned>(event.wParam) & 0x0C);
        break;
      case UIEVENT_SCROLLWHEEL:
        engine->wkeFireMouseWheelEvent(view_, x, y, (event.wParam & 0xFFFF) == 0 ? 120 : -120,
                                       event.wKeyState);
        break;
      case UIEVENT_KILLFOCUS:
        engine->wkeKillFocus(view_);
        break;
      case UIEVENT_SETFOCUS:
        engine->wkeSetFocus(view_);
        break;
      case UIEVENT_TIMER:
        // A tick repaints only when the engine has a new frame (or the buffer
        // is still to be made): an idle page costs no copy and no X traffic.
        // An engine without wkeIsDirty is repainted every tick.
        if (event.wParam == kRepaintTimerId &&
            (pixels_.empty() || !engine->wkeIsDirty || engine->wkeIsDirty(view_)))
          Invalidate();
        break;
      default:
        break;
    }
  }
  CDrawSurfaceUI::DoEvent(event);
}

void CWkeWebkitUI::OnTitle(wkeWebView, void* param, const wkeString title) {
  CWkeWebkitUI* self = Self(param);
  if (self && self->callback_)
    self->callback_->OnTitleChanged(self, StringW(title));
}

void CWkeWebkitUI::RecordPageAddress(std::u16string_view address) {
  // The error page's own address is never recorded, so "refresh" from it
  // reloads the page that failed.
  if (!ContainsErrorPage(address))
    pageAddress_ = Truncated(std::u16string(address));
}

void CWkeWebkitUI::OnUrl(wkeWebView, void* param, const wkeString url) {
  CWkeWebkitUI* self = Self(param);
  if (!self)
    return;
  // The engine reports the main frame's new documents only.
  self->RecordPageAddress(StringW(url));
  if (self->callback_)
    self->callback_->OnUrlChanged(self, StringW(url));
}

void CWkeWebkitUI::OnAlert(wkeWebView, void* param, const wkeString message) {
  CWkeWebkitUI* self = Self(param);
  if (self && self->callback_)
    self->callback_->OnAlertBox(self, StringW(message));
}

wkeBool CWkeWebkitUI::OnNavigate(wkeWebView, void* param, wkeNavigationType type, wkeString url) {
  CWkeWebkitUI* self = Self(param);
  if (!self)
    return 1;
  const wkeWChar* text = StringW(url);
  // The engine cannot tell here whether a navigation is the main frame's or a
  // sub-frame's: the page address is recorded from the main frame's own events
  // (its new document, the end of its load), so a sub-frame's address never
  // becomes the page that "refresh" loads.
  if (!self->callback_)
    return 1;
  return self->callback_->OnNavigation(self, type, text) ? 1 : 0;
}

wkeWebView CWkeWebkitUI::OnNewView(wkeWebView, void* param, const wkeNewViewInfo* info) {
  CWkeWebkitUI* self = Self(param);
  return self && self->callback_ ? self->callback_->OnCreateView(self, info) : nullptr;
}

void CWkeWebkitUI::OnReady(wkeWebView, void* param, const wkeDocumentReadyInfo* info) {
  CWkeWebkitUI* self = Self(param);
  if (self && self->callback_)
    self->callback_->OnDocumentReady(self, info);
}

void CWkeWebkitUI::OnFinish(wkeWebView, void* param, const wkeString url, wkeLoadingResult result,
                            const wkeString reason) {
  CWkeWebkitUI* self = Self(param);
  if (!self)
    return;
  std::u16string address = StringW(url);
  // Loads reported here are the main frame's: a failed one is recorded too.
  self->RecordPageAddress(address);
  // A failed load shows the local error page, unless the error page itself failed.
  if (result == WKE_LOADING_FAILED && address != self->errorPage_)
    self->LoadUrl(self->errorPage_);
  if (self->callback_)
    self->callback_->OnLoadingFinish(self, address.c_str(), result, StringW(reason));
}

void CWkeWebkitUI::OnConsole(wkeWebView, void* param, const wkeConsoleMessage* message) {
  CWkeWebkitUI* self = Self(param);
  if (self && self->callback_)
    self->callback_->OnConsoleMessage(self, message);
}

jsValue CallNative(jsExecState es) {
  CWkeWrapper* engine = Engine();
  if (!engine)
    return 0;
  CWkeWebkitUI* control = CWkeWebkitUI::FromView(engine->jsGetWebView(es));
  if (!control)
    return engine->jsUndefined();
  if (engine->jsArgCount(es) != 2)
    return engine->jsUndefined();
  jsValue nameValue = engine->jsArg(es, 0);
  jsValue paramValue = engine->jsArg(es, 1);
  if (!engine->jsIsString(nameValue) || !engine->jsIsString(paramValue))
    return engine->jsUndefined();
  // Each temporary text is copied before the next conversion.
  std::u16string name = engine->jsToTempStringW(es, nameValue);
  std::u16string param = engine->jsToTempStringW(es, paramValue);

  // Only the store's own pages (main frame, the UI host's https origin) are
  // answered, plus "refresh" from the control's own error page.
  wkeCallerInfo caller{};
  if (!engine->wkeGetCallerInfo(es, &caller) || !caller.isMainFrame)
    return engine->jsUndefined();
  const std::string callerUrl = caller.url ? caller.url : "";
  const bool trusted = IsTrustedPageUrl(callerUrl);
  const bool fromErrorPage = Utf8ToWide(callerUrl) == control->GetErrorPageAddress();
  if (EqualsIgnoreAsciiCase(name, u"refresh")) {
    if (trusted || fromErrorPage)
      control->Refresh();
    return engine->jsUndefined();
  }
  if (!trusted || !control->GetCallback())
    return engine->jsUndefined();
  std::optional<std::u16string> answer = control->GetCallback()->OnCallNative(
      control, name.c_str(), param.c_str(), control->GetUserDataPtr());
  if (!answer)
    return engine->jsUndefined();
  return engine->jsStringW(es, answer->c_str());
}

}  // namespace lanterna
