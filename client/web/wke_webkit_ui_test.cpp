// The control against a fake engine: how kit events become engine input, the
// "alpha" attribute, what navigation records, the error page, painting with
// opacity and "CallNative".
#include "client/web/wke_webkit_ui.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>

#include "client/platform/paths.h"
#include "client/platform/text.h"
#include "client/web/page_origin.h"
#include "client/web/testing/fake_engine.h"

namespace lanterna {
namespace {

// Kit controls are GTK widgets.
const bool kGtkReady = gtk_init_check(nullptr, nullptr);

using webtest::FakeEngine;
using webtest::FakeString;

// Records navigations, finishes as "url result", and CallNative calls as "name(param)", and keeps
// the last user-data pointer. allow decides what OnNavigation answers.
class Owner : public IWkeCallback {
 public:
  bool OnNavigation(CWkeWebkitUI*, wkeNavigationType, const wkeWChar* url) override {
    navigations.push_back(WideToUtf8(url));
    return allow;
  }
  void OnLoadingFinish(CWkeWebkitUI*, const wkeWChar* url, wkeLoadingResult result,
                       const wkeWChar*) override {
    finished.push_back(WideToUtf8(url) + " " + std::to_string(result));
  }
  std::optional<std::u16string> OnCallNative(CWkeWebkitUI*, const wkeWChar* name,
                                             const wkeWChar* param, void* data) override {
    calls.push_back(WideToUtf8(name) + "(" + WideToUtf8(param) + ")");
    userData = data;
    // Answers with an empty string, not nullopt.
    return std::u16string();
  }
  bool allow = true;
  std::vector<std::string> navigations, finished, calls;
  void* userData = nullptr;
};

class WkeWebkitUITest : public testing::Test {
 protected:
  // Returns the engine calls logged after index from, so each case sees only what its own event
  // caused.
  std::vector<std::string> CallsSince(size_t from) const {
    return {fake_.calls.begin() + static_cast<std::ptrdiff_t>(from), fake_.calls.end()};
  }
  // Calls the navigation callback the control registered, with the param it registered. A nonzero
  // answer means the navigation is allowed.
  bool Navigate(CWkeWebkitUI&, const std::string& url) {
    std::u16string w = Utf8ToWide(url);
    return fake_.navigation(nullptr, fake_.param, WKE_NAVIGATION_LINK_CLICK, FakeString(w)) != 0;
  }
  // The engine's "URL changed": the main frame has a new document.
  void Url(const std::string& url) {
    std::u16string w = Utf8ToWide(url);
    fake_.url(nullptr, fake_.param, FakeString(w));
  }
  void Finish(const std::u16string& url, wkeLoadingResult result) {
    std::u16string u = url, reason = u"why";
    fake_.finish(nullptr, fake_.param, FakeString(u), result, FakeString(reason));
  }

  FakeEngine fake_;
};

// Runs once with a homepage and once with an empty one; only the first adds a "load" entry. The
// list fixes the order: create, name, the eight callbacks, configuration, user agent, then
// CallNative bound with 2 arguments. FromView must map the view back to its control.
TEST_F(WkeWebkitUITest, InitialisationRegistersCallbacksConfiguresAndLoadsTheHomepage) {
  ASSERT_TRUE(kGtkReady);
  for (const char* homepage : {"https://store.example/index", ""}) {
    fake_.calls.clear();
    CWkeWebkitUI control;
    control.SetName("Webkit");
    control.SetAttribute("homepage", homepage);
    control.DoInit();
    std::vector<std::string> expected = {"create",
                                         "name Webkit",
                                         "wkeOnTitleChanged",
                                         "wkeOnURLChanged",
                                         "wkeOnNavigation",
                                         "wkeOnCreateView",
                                         "wkeOnDocumentReady",
                                         "wkeOnLoadingFinish",
                                         "wkeOnConsoleMessage",
                                         "wkeOnAlertBox",
                                         "configure zero",
                                         "ua Mozilla/5.0 (Windows NT 10.0; Win64; x64) "
                                         "AppleWebKit/537.36 (KHTML, like Gecko) Chrome/116.0.0.0 "
                                         "Safari/537.36 Edg/116.0.1938.43",
                                         "bind CallNative 2"};
    if (*homepage)
      expected.push_back(std::string("load ") + homepage);
    EXPECT_EQ(fake_.calls, expected) << homepage;
    EXPECT_EQ(CWkeWebkitUI::FromView(control.GetWebView()), &control);
  }
  // Each control's destructor ends with "destroy", so the last logged call after the loop is that.
  EXPECT_EQ(fake_.calls.back(), "destroy");
}

TEST_F(WkeWebkitUITest, KitEventsBecomeEngineInput) {
  CWkeWebkitUI control;
  // Without a window the control's position is its last SetPos; events are in window coordinates.
  auto event = [](int type, int x, int y, WPARAM wParam, UINT keyState, UINT key = 0,
                  LPARAM lParam = 0) {
    TEventUI e;
    e.Type = type;
    e.ptMouse = {x, y};
    e.wParam = wParam;
    e.wKeyState = keyState;
    e.chKey = key;
    e.lParam = lParam;
    return e;
  };
  // Events use window coordinates built from pos. The engine receives coordinates relative to the
  // control, so pos.left + 5, pos.top + 6 arrives as 5 6.
  const UiRect pos = control.GetPos();
  const struct {
    TEventUI event;
    std::vector<std::string> calls;
  } cases[] = {
      {event(UIEVENT_MOUSEMOVE, pos.left + 5, pos.top + 6, 0xFF, 0), {"mouse 512 5 6 31"}},
      {event(UIEVENT_MOUSELEAVE, pos.left + 1, pos.top + 2, 0x04, 0), {"mouse 512 1 2 4"}},
      {event(UIEVENT_MOUSEENTER, pos.left, pos.top, 0, 0), {"mouse 512 0 0 0"}},
      {event(UIEVENT_BUTTONDOWN, pos.left + 3, pos.top + 4, 0, MK_LBUTTON), {"mouse 513 3 4 1"}},
      {event(UIEVENT_BUTTONUP, pos.left + 3, pos.top + 4, 0, 0), {"mouse 514 3 4 0"}},
      {event(UIEVENT_RBUTTONDOWN, pos.left + 3, pos.top + 4, 0, MK_RBUTTON), {"mouse 516 3 4 2"}},
      {event(UIEVENT_RBUTTONUP, pos.left + 3, pos.top + 4, 0, 0), {}},  // the kit's alone
      {event(UIEVENT_DBLCLICK, pos.left + 3, pos.top + 4, 0, MK_LBUTTON), {"mouse 515 3 4 1"}},
      {event(UIEVENT_CONTEXTMENU, pos.left + 7, pos.top + 8, 0x1F, 0), {"menu 7 8 12"}},
      {event(UIEVENT_SCROLLWHEEL, pos.left + 1, pos.top + 1, 0, MK_SHIFT), {"wheel 1 1 120 4"}},
      {event(UIEVENT_SCROLLWHEEL, pos.left + 1, pos.top + 1, 1, 0), {"wheel 1 1 -120 0"}},
      {event(UIEVENT_KEYDOWN, 0, 0, 0, 0, 0x25, 0x014B0001), {"keydown 37 21692417 0"}},
      {event(UIEVENT_KEYUP, 0, 0, 0, 0, 0x25, static_cast<LPARAM>(0xC14B0001u)),
       {"keyup 37 3242917889 0"}},
      {event(UIEVENT_CHAR, 0, 0, 0, 0, 0x4E2D, 1), {"char 20013 1 0"}},
      {event(UIEVENT_SETFOCUS, 0, 0, 0, 0), {"focus"}},
      {event(UIEVENT_KILLFOCUS, 0, 0, 0, 0), {"blur"}},
      {event(UIEVENT_SETCURSOR, 0, 0, 0, 0), {}},
      {event(UIEVENT_TIMER, 0, 0, 7, 0), {}},
  };
  // Some events produce no engine call: RBUTTONUP, SETCURSOR, and a timer with id 7, which is not
  // kRepaintTimerId. Key codes and lParam arrive unchanged, written in decimal, e.g. 0x25 as 37
  // and 0x4E2D as 20013. wParam 0 gives wheel +120 and 1 gives -120.
  for (const auto& c : cases) {
    size_t before = fake_.calls.size();
    TEventUI e = c.event;
    control.DoEvent(e);
    EXPECT_EQ(CallsSince(before), c.calls) << "event type " << c.event.Type;
  }
}

// Values above 255 and negative values give 255, non-numbers give 0, and " 64px" gives 64, so a
// leading space and trailing text are tolerated. Without the attribute, alpha is 255.
TEST_F(WkeWebkitUITest, AlphaAttribute) {
  const struct {
    const char* text;
    int alpha;
  } cases[] = {{"128", 128}, {"300", 255}, {"-1", 255},  {"abc", 0},
               {"0", 0},     {"255", 255}, {" 64px", 64}};
  for (const auto& c : cases) {
    CWkeWebkitUI control;
    control.SetAttribute("alpha", c.text);
    EXPECT_EQ(control.GetAlpha(), c.alpha) << c.text;
  }
  CWkeWebkitUI control;
  EXPECT_EQ(control.GetAlpha(), 255) << "default";
}

// The page address follows the main frame (its new documents and its loads),
// never a navigation alone: the engine cannot say whether a navigation is a
// sub-frame's.
TEST_F(WkeWebkitUITest, MainFrameRecordsThePageAddressExceptTheErrorPage) {
  CWkeWebkitUI control;
  control.SetAttribute("homepage", "https://store.example/");
  control.DoInit();
  // A navigation by itself never changes the page address; only Url or Finish does.
  EXPECT_TRUE(Navigate(control, "https://store.example/frame")) << "no callback: allowed";
  EXPECT_EQ(WideToUtf8(control.GetPageAddress()), "https://store.example/");
  Url("https://store.example/a");
  EXPECT_EQ(WideToUtf8(control.GetPageAddress()), "https://store.example/a");
  // All three addresses end in error.html, case aside, and none is recorded even after a
  // successful finish.
  for (const char* url : {"https://store.example/b?next=error.html", "file:///opt/x/ERROR.HTML",
                          "file:///opt/x/error.html"}) {
    Url(url);
    Finish(Utf8ToWide(url), WKE_LOADING_SUCCEEDED);
    EXPECT_EQ(WideToUtf8(control.GetPageAddress()), "https://store.example/a") << url;
  }
  Owner owner;
  control.SetCallback(&owner);
  // The refused navigation returns false, and the owner still sees its address.
  owner.allow = false;
  EXPECT_FALSE(Navigate(control, "https://store.example/c"));
  EXPECT_EQ(WideToUtf8(control.GetPageAddress()), "https://store.example/a");
  EXPECT_EQ(owner.navigations.back(), "https://store.example/c");
  // A main-frame load that fails is recorded: "refresh" from the error page retries it.
  Finish(u"https://store.example/d", WKE_LOADING_FAILED);
  EXPECT_EQ(WideToUtf8(control.GetPageAddress()), "https://store.example/d");
  // An address longer than the buffer is cut to 1023 characters.
  Url("https://store.example/" + std::string(2000, 'x'));
  EXPECT_EQ(control.GetPageAddress().size(), CWkeWebkitUI::kMaxAddress);
}

TEST_F(WkeWebkitUITest, FailedLoadShowsTheErrorPageOnce) {
  CWkeWebkitUI control;
  control.DoInit();
  Owner owner;
  control.SetCallback(&owner);
  const std::u16string errorPage = control.GetErrorPageAddress();
  EXPECT_EQ(WideToUtf8(errorPage),
            "file://" + ExecutablePath().parent_path().string() + "/error.html");
  const struct {
    std::u16string url;
    wkeLoadingResult result;
    bool loadsErrorPage;
  } cases[] = {
      {u"https://store.example/", WKE_LOADING_FAILED, true},
      {u"https://store.example/", WKE_LOADING_CANCELED, false},
      {u"https://store.example/", WKE_LOADING_SUCCEEDED, false},
      {errorPage, WKE_LOADING_FAILED, false},  // the error page itself failing is not retried
  };
  for (const auto& c : cases) {
    // lastLoad is cleared so each case only sees its own load.
    fake_.lastLoad.clear();
    Finish(c.url, c.result);
    EXPECT_EQ(fake_.lastLoad == errorPage, c.loadsErrorPage)
        << WideToUtf8(c.url) << " " << c.result;
    EXPECT_EQ(owner.finished.back(), WideToUtf8(c.url) + " " + std::to_string(c.result));
  }
}

TEST_F(WkeWebkitUITest, PaintsTheViewAtItsOpacity) {
  for (int alpha : {255, 128}) {
    CWkeWebkitUI control;
    control.SetAttribute("alpha", std::to_string(alpha));
    // The rect 10,20,14,22 is 4 wide and 2 high, so the view is resized to 4 2.
    control.SetPos(UiRect{10, 20, 14, 22}, false);
    EXPECT_EQ(fake_.calls.back(), "resize 4 2");
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 2);
    cairo_t* cr = cairo_create(target);
    // The target is filled blue first so that opacity shows as mixing. At 255 the view's red
    // replaces it completely.
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    control.DoPaint(cr, UiRect{0, 0, 4, 2});
    EXPECT_EQ(fake_.calls.back(), "paint 0");
    cairo_destroy(cr);
    cairo_surface_flush(target);
    uint32_t pixel = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(target))[0];
    if (alpha == 255) {
      EXPECT_EQ(pixel, 0xFFFF0000u);
    } else {
      // At 128, red is 255*128/255 = 128 and blue keeps 255*(255-128)/255 ≈ 127.
      EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 128, 2);  // red at half strength
      EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 127, 2);          // over the blue underneath
    }
    cairo_surface_destroy(target);
  }
}

TEST_F(WkeWebkitUITest, CallNativeAnswersOnlyTheStorePagesAndRefreshFromTheErrorPage) {
  // Only pages of this https origin may reach OnCallNative.
  SetTrustedPageOrigin("https://127.0.0.1:47443");
  CWkeWebkitUI control;
  control.SetAttribute("homepage", "https://127.0.0.1:47443/game/");
  control.DoInit();
  Owner owner;
  control.SetCallback(&owner);
  int self = 0;
  control.SetUserData(static_cast<void*>(&self));
  fake_.callerView = control.GetWebView();
  ASSERT_NE(fake_.boundCallNative, nullptr);
  const std::string errorPage = WideToUtf8(control.GetErrorPageAddress());
  const struct {
    std::string url;
    bool main;
    std::vector<std::u16string> args;
    std::string call;  // what reached OnCallNative, "" = nothing
    bool refreshes;
    jsValue result;
  } cases[] = {
      {"https://127.0.0.1:47443/game/", true, {u"Share", u"p"}, "Share(p)", false, 7},
      {"https://127.0.0.1:47443/game/", true, {u"REFRESH", u""}, "", true, 0},
      {"https://127.0.0.1:47443/game/", false, {u"Share", u"p"}, "", false, 0},  // a sub-frame
      {"https://pay.example/", true, {u"Share", u"p"}, "", false, 0},            // another origin
      {"http://127.0.0.1:47443/game/", true, {u"Share", u"p"}, "", false, 0},    // not https
      {errorPage, true, {u"refresh", u""}, "", true, 0},
      {errorPage, true, {u"Share", u"p"}, "", false, 0},
      {"https://127.0.0.1:47443/game/", true, {u"Share"}, "", false, 0},  // one argument
  };
  for (const auto& c : cases) {
    fake_.callerUrl = c.url;
    fake_.callerMain = c.main;
    fake_.args = c.args;
    fake_.lastLoad.clear();
    owner.calls.clear();
    jsValue r = fake_.boundCallNative(nullptr);
    EXPECT_EQ(r, c.result) << c.url;
    EXPECT_EQ(owner.calls.empty() ? "" : owner.calls[0], c.call) << c.url;
    EXPECT_EQ(fake_.lastLoad == u"https://127.0.0.1:47443/game/", c.refreshes) << c.url;
  }
  EXPECT_EQ(owner.userData, &self);
  // A caller view with no control behind it reaches no owner.
  fake_.callerView = nullptr;  // a view without a control
  fake_.callerUrl = "https://127.0.0.1:47443/game/";
  fake_.args = {u"Share", u"p"};
  owner.calls.clear();
  fake_.boundCallNative(nullptr);
  EXPECT_TRUE(owner.calls.empty());
  // Cleared so that later tests do not inherit the trusted origin.
  SetTrustedPageOrigin("");
}

TEST(PageOrigin, OriginsCompareExactly) {
  // OriginOf lowercases scheme and host and drops the default port, path and query. A user part, a
  // file: address or about:blank gives "".
  EXPECT_EQ(OriginOf("HTTPS://Store.Example:443/a?b"), "https://store.example");
  EXPECT_EQ(OriginOf("https://127.0.0.1:47443/game/"), "https://127.0.0.1:47443");
  EXPECT_EQ(OriginOf("https://user@store.example/"), "");
  EXPECT_EQ(OriginOf("file:///opt/error.html"), "");
  EXPECT_EQ(OriginOf("about:blank"), "");
  // With no usable UI host configured, no page at all is trusted.
  for (const char* host : {"", "file:///opt/", "about:blank", "127.0.0.1:47443"}) {
    SetTrustedPageOrigin(host);
    for (const char* url : {"file:///opt/error.html", "about:blank", "",
                            "https://127.0.0.1:47443/x", "https://store.example/"}) {
      EXPECT_FALSE(IsTrustedPageUrl(url)) << "host " << host << ", page " << url;
    }
  }
  SetTrustedPageOrigin("http://127.0.0.1:47443");
  EXPECT_FALSE(IsTrustedPageUrl("http://127.0.0.1:47443/")) << "only an https host is trusted";
  SetTrustedPageOrigin("https://127.0.0.1:47443");
  EXPECT_TRUE(IsTrustedPageUrl("https://127.0.0.1:47443/x"));
  // A host that only starts with the trusted one, or lacks its port, is not trusted.
  EXPECT_FALSE(IsTrustedPageUrl("https://127.0.0.1:47443.evil.example/x"));
  EXPECT_FALSE(IsTrustedPageUrl("https://127.0.0.1/x"));
  SetTrustedPageOrigin("");
}

}  // namespace
}  // namespace lanterna
