/*
 * Fills each slot of a CWkeWrapper with a lambda that appends a text line to calls. Where the
 * engine would answer, the lambda answers from the FakeEngine's fields. The constructor makes this
 * instance g_fake and installs its wrapper as g_wkeWrapper, and the destructor clears both: at
 * most one fake can be live, and code under test reaches it only through g_wkeWrapper. The lambdas
 * capture nothing and reach the fake's state through g_fake. Some registered callbacks are kept
 * with their param so a test can play them. Script arguments are tagged numbers that index args.
 */
#include "client/web/testing/fake_engine.h"

#include <cstring>

#include "client/platform/text.h"

namespace lanterna::webtest {
namespace {

// Valid only between a FakeEngine's construction and destruction; every recording lambda
// dereferences it.
FakeEngine* g_fake = nullptr;

void Record(std::string text) {
  g_fake->calls.push_back(std::move(text));
}
// Decimal text for the numbers in record lines.
std::string N(long long v) {
  return std::to_string(v);
}

// Script values of the fake bridge: arguments are their index + 1 with bit 40 set.
constexpr jsValue kArgBase = 1ull << 40;

}  // namespace

FakeEngine::FakeEngine() {
  g_fake = this;
  g_wkeWrapper = &wrapper;
  wrapper.wkeCreateWebView.fn = [] {
    Record("create");
    // Handles are 0x1000 times nextView: the first view is 0x1000 and nextView becomes 2, so each
    // view gets a distinct non-null handle.
    return reinterpret_cast<wkeWebView>(static_cast<uintptr_t>(0x1000 * g_fake->nextView++));
  };
  wrapper.wkeDestroyWebView.fn = [](wkeWebView) { Record("destroy"); };
  wrapper.wkeSetName.fn = [](wkeWebView, const char* name) { Record(std::string("name ") + name); };
  wrapper.wkeConfigure.fn = [](const wkeSettings* s) {
    static const wkeSettings zero{};
    // Only whether every byte equals a value-initialized block is recorded, not the settings
    // themselves.
    Record(std::memcmp(s, &zero, sizeof zero) == 0 ? "configure zero" : "configure nonzero");
  };
  wrapper.wkeSetUserAgent.fn = [](wkeWebView, const char* ua) { Record(std::string("ua ") + ua); };
  wrapper.jsBindFunction.fn = [](const char* name, jsNativeFunction fn, unsigned n) {
    // The CallNative function is kept so a test can call it the way the engine would; every bind
    // records its name and count, such as "bind CallNative 2".
    if (std::string(name) == "CallNative")
      g_fake->boundCallNative = fn;
    Record(std::string("bind ") + name + " " + N(n));
  };
  wrapper.wkeLoadW.fn = [](wkeWebView, const wkeWChar* url) {
    // lastLoad keeps the wide address, while the record line holds its UTF-8 form.
    g_fake->lastLoad = url;
    Record("load " + WideToUtf8(url));
  };
  wrapper.wkeResize.fn = [](wkeWebView, int w, int h) {
    g_fake->width = w;
    g_fake->height = h;
    Record("resize " + N(w) + " " + N(h));
  };
  // These answer the last resize, so the control's size check before painting sees its own resize.
  wrapper.wkeGetWidth.fn = [](wkeWebView) { return g_fake->width; };
  wrapper.wkeGetHeight.fn = [](wkeWebView) { return g_fake->height; };
  wrapper.wkePaint2.fn = [](wkeWebView, void* bits, int pitch) -> wkeBool {
    Record("paint " + N(pitch));
    // The fake view is 4 x 2 pixels in every test that paints.
    auto* p = static_cast<uint32_t*>(bits);
    // Exactly eight pixels are written whatever the view's size; the pitch is only recorded.
    for (int i = 0; i < 8; ++i)
      p[i] = g_fake->paintColor;
    return 1;
  };
  wrapper.wkeFireMouseEvent.fn = [](wkeWebView, unsigned msg, int x, int y,
                                    unsigned flags) -> wkeBool {
    Record("mouse " + N(msg) + " " + N(x) + " " + N(y) + " " + N(flags));
    return 1;
  };
  wrapper.wkeFireContextMenuEvent.fn = [](wkeWebView, int x, int y, unsigned flags) -> wkeBool {
    Record("menu " + N(x) + " " + N(y) + " " + N(flags));
    return 1;
  };
  wrapper.wkeFireMouseWheelEvent.fn = [](wkeWebView, int x, int y, int delta,
                                         unsigned flags) -> wkeBool {
    Record("wheel " + N(x) + " " + N(y) + " " + N(delta) + " " + N(flags));
    return 1;
  };
  wrapper.wkeFireKeyDownEvent.fn = [](wkeWebView, unsigned key, unsigned flags,
                                      wkeBool sys) -> wkeBool {
    Record("keydown " + N(key) + " " + N(flags) + " " + N(sys));
    return 1;
  };
  wrapper.wkeFireKeyUpEvent.fn = [](wkeWebView, unsigned key, unsigned flags,
                                    wkeBool sys) -> wkeBool {
    Record("keyup " + N(key) + " " + N(flags) + " " + N(sys));
    return 1;
  };
  wrapper.wkeFireKeyPressEvent.fn = [](wkeWebView, unsigned ch, unsigned flags,
                                       wkeBool sys) -> wkeBool {
    Record("char " + N(ch) + " " + N(flags) + " " + N(sys));
    return 1;
  };
  wrapper.wkeSetFocus.fn = [](wkeWebView) { Record("focus"); };
  wrapper.wkeKillFocus.fn = [](wkeWebView) { Record("blur"); };
  wrapper.wkeGetStringW.fn = [](const wkeString s) -> const wkeWChar* {
    // A wkeString here is the address of a std::u16string, as FakeString makes it, so the text
    // lives as long as that string.
    return reinterpret_cast<std::u16string*>(s)->c_str();
  };
// The three registrations share param, so the last one's param wins.
#define LANTERNA_FAKE_CALLBACK(fn_name, field, type)      \
  wrapper.fn_name.fn = [](wkeWebView, type cb, void* p) { \
    g_fake->field = cb;                                   \
    g_fake->param = p;                                    \
    Record(#fn_name);                                     \
  };
  LANTERNA_FAKE_CALLBACK(wkeOnNavigation, navigation, wkeNavigationCallback)
  LANTERNA_FAKE_CALLBACK(wkeOnLoadingFinish, finish, wkeLoadingFinishCallback)
  LANTERNA_FAKE_CALLBACK(wkeOnURLChanged, url, wkeURLChangedCallback)
#undef LANTERNA_FAKE_CALLBACK
  wrapper.wkeOnTitleChanged.fn = [](wkeWebView, wkeTitleChangedCallback, void*) {
    Record("wkeOnTitleChanged");
  };
  wrapper.wkeOnCreateView.fn = [](wkeWebView, wkeCreateViewCallback, void*) {
    Record("wkeOnCreateView");
  };
  wrapper.wkeOnDocumentReady.fn = [](wkeWebView, wkeDocumentReadyCallback, void*) {
    Record("wkeOnDocumentReady");
  };
  wrapper.wkeOnConsoleMessage.fn = [](wkeWebView, wkeConsoleMessageCallback, void*) {
    Record("wkeOnConsoleMessage");
  };
  wrapper.wkeOnAlertBox.fn = [](wkeWebView, wkeAlertBoxCallback, void*) {
    Record("wkeOnAlertBox");
  };

  // The bridge as "CallNative" uses it.
  wrapper.jsGetWebView.fn = [](jsExecState) { return g_fake->callerView; };
  wrapper.jsArgCount.fn = [](jsExecState) { return static_cast<int>(g_fake->args.size()); };
  wrapper.jsArg.fn = [](jsExecState, int i) -> jsValue {
    // Argument i is kArgBase + i + 1: with two args, index 0 is 2^40 + 1 and index 1 is 2^40 + 2.
    // jsIsString accepts exactly that range, and jsToTempStringW maps back by subtracting kArgBase
    // + 1.
    return kArgBase + static_cast<jsValue>(i) + 1;
  };
  wrapper.jsIsString.fn = [](jsValue v) -> wkeBool {
    return v > kArgBase && v <= kArgBase + g_fake->args.size();
  };
  wrapper.jsToTempStringW.fn = [](jsExecState, jsValue v) -> const wkeWChar* {
    return g_fake->args[static_cast<size_t>(v - kArgBase - 1)].c_str();
  };
  // 0 for undefined and 7 for a returned string both fall outside the argument range, so a test
  // can tell the two answers apart.
  wrapper.jsUndefined.fn = []() -> jsValue { return 0; };
  wrapper.jsStringW.fn = [](jsExecState, const wkeWChar* s) -> jsValue {
    g_fake->returned = s;
    return 7;
  };
  wrapper.wkeGetCallerInfo.fn = [](jsExecState, wkeCallerInfo* info) -> wkeBool {
    // The url pointer borrows callerUrl, so that string must not change while the caller reads it.
    info->url = g_fake->callerUrl.c_str();
    info->isMainFrame = g_fake->callerMain;
    return 1;
  };
}

// Once both globals are null, the control sees no engine.
FakeEngine::~FakeEngine() {
  g_wkeWrapper = nullptr;
  g_fake = nullptr;
}

}  // namespace lanterna::webtest
