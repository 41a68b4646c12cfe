// The web-view windows with the real web engine against the demo store: the web
// dialog in both skins, how it ends (Escape, close button, close requests, the
// page's own CloseFrame), page alerts on top of it, dialogs opened from inside a
// dialog and closed from under each other, and the user agreement. The windows'
// renderings are kept in the build tree (renderings/) for people to look at.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "client/frames/custom_dlg.h"
#include "client/frames/license_frame.h"
#include "client/frames/testing/frame_input.h"
#include "client/frames/testing/modal_driver.h"
#include "client/frames/window_options.h"
#include "client/kit/button.h"
#include "client/kit/control.h"
#include "client/kit/render.h"
#include "client/platform/testing/message_box_capture.h"
#include "client/platform/text.h"
#include "client/ui/message_dlg.h"
#include "client/ui/testing/store_session.h"
#include "client/web/wke_webkit_ui.h"
#include "client/web/wke_wrapper.h"
#if LANTERNA_WITH_BRIDGE
#include "client/web/store_host.h"
#endif

#include "client/web/testing/lsan_options.h"

namespace lanterna {
namespace {

using frametest::ClickWeb;
using frametest::ModalDriver;
using frametest::PressEscape;
using frametest::RunScript;
using frametest::Step;

// A plain visible window that stands for the main window as the dialogs' owner.
class OwnerWindow : public CWindowWnd {
 public:
  OwnerWindow() {
    Create(0, "owner", WS_POPUP, 0, 40, 40, 1200, 800);
    ShowWindow(true);
  }
  ~OwnerWindow() override { DestroyWindow(); }

 protected:
  std::string_view GetWindowClassName() const override { return "TestOwner"; }
};

class WebFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { session_ = new uitest::StoreSession(LANTERNA_DIST_DIR); }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(session_->Started()); }
  void TearDown() override {
    // Nothing stays open and nobody is left without input.
    EXPECT_EQ(CWebFrame::Topmost(), nullptr);
    EXPECT_EQ(CMessage::Topmost(), nullptr);
    if (owner_.IsWindow()) {
      EXPECT_TRUE(owner_.IsEnabled());
    }
  }

  static std::string Page(const char* path) { return session_->Store().BaseUrl() + path; }
  static const Urls& AppUrls() { return session_->Context().urls; }

  static std::string Options(const std::string& url, const std::string& title, int width,
                             int height, bool untitled = false, std::string background = {}) {
    WindowOptions o;
    o.url = url;
    o.title = title;
    o.callback = "OnDialogClosed";
    o.width = static_cast<std::uint32_t>(width);
    o.height = static_cast<std::uint32_t>(height);
    o.isUntitled = untitled;
    o.isDelay = !background.empty();
    o.background = std::move(background);
    return EncodeWindowOptions(o);
  }

  // The dialog opened last, once its page (address starting with `prefix`) has loaded.
  static std::function<bool()> Loaded(const std::string& prefix, CWebFrame** out = nullptr) {
    return [prefix, out] {
      CWebFrame* frame = CWebFrame::Topmost();
      if (frame == nullptr || frame->LoadedUrl().rfind(prefix, 0) != 0)
        return false;
      if (out != nullptr)
        *out = frame;
      return true;
    };
  }

  // Renders the window into renderings/<name>.png; true once the area shows more
  // than its background colour (the page has been painted into the window).
  static bool RenderedWithContent(CWindowWnd& window, const char* name, const UiRect& area,
                                  guint32 backgroundRgb) {
    const std::filesystem::path file =
        std::filesystem::path(LANTERNA_RENDER_DIR) / (std::string(name) + ".png");
    std::filesystem::create_directories(file.parent_path());
    if (!RenderWindowToPng(window, file))
      return false;
    GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
    if (image == nullptr)
      return false;
    const int channels = gdk_pixbuf_get_n_channels(image);
    const int stride = gdk_pixbuf_get_rowstride(image);
    const guchar* pixels = gdk_pixbuf_get_pixels(image);
    const int right = std::min<int>(area.right, gdk_pixbuf_get_width(image));
    const int bottom = std::min<int>(area.bottom, gdk_pixbuf_get_height(image));
    int differing = 0;
    for (int y = std::max<int>(area.top, 0); y < bottom; ++y) {
      for (int x = std::max<int>(area.left, 0); x < right; ++x) {
        const guchar* p = pixels + y * stride + x * channels;
        differing += ((guint32{p[0]} << 16) | (guint32{p[1]} << 8) | p[2]) != backgroundRgb;
      }
    }
    g_object_unref(image);
    return differing > area.Width() * area.Height() / 100;
  }

  static uitest::StoreSession* session_;
  OwnerWindow owner_;
};

uitest::StoreSession* WebFrames::session_ = nullptr;

TEST_F(WebFrames, RefusedOptionsOpenNothing) {
  const std::string usage = Page("/usage/");
  for (const std::string& text :
       {std::string(), std::string("not json"), std::string("[1]"), Options(usage, "", 400, 300),
        Options("", "t", 400, 300), Options(usage, "t", 0, 300), Options(usage, "t", 400, 0),
        std::string(R"({"url":"u","title":"t","callback":"c","width":"400","height":300})")}) {
    EXPECT_EQ(OpenWebDialog(owner_, text), 0) << text;
    EXPECT_EQ(CWebFrame::Topmost(), nullptr) << text;
  }
}

TEST_F(WebFrames, TitledDialogShowsThePageUnderItsTitle) {
  const std::string usage = Page("/usage/");
  CWebFrame* frame = nullptr;
  ModalDriver driver({
      {"the usage page", Loaded(usage, &frame),
       [&] {
         EXPECT_EQ(frame->GetWindowText(), "使用帮助");
         ASSERT_NE(frame->TitleControl(), nullptr);
         EXPECT_EQ(frame->TitleControl()->GetText(), "使用帮助");
         EXPECT_NE(frame->CloseButton(), nullptr);
         EXPECT_EQ(frame->GetClientSize().cx, 640);
         EXPECT_EQ(frame->GetClientSize().cy, 440);
         EXPECT_EQ(frame->GetOwner(), owner_.GetHWND());
         EXPECT_FALSE(owner_.IsEnabled());
         // Dragged by its title bar, not by the close button or the page.
         const UiRect title = frame->TitleControl()->GetPos();
         const UiRect close = frame->CloseButton()->GetPos();
         const UiRect web = frame->WebView()->GetPos();
         EXPECT_TRUE(frame->IsCaptionPoint({title.left + 10, title.top + 10}));
         EXPECT_FALSE(frame->IsCaptionPoint({close.left + 5, close.top + 5}));
         EXPECT_FALSE(frame->IsCaptionPoint({web.left + 50, web.top + 50}));
       }},
      {"the page painted into the window",
       [&] {
         return RenderedWithContent(*frame, "WebDialogTitled", frame->WebView()->GetPos(),
                                    0x202126);
       },
       [&] { PressEscape(frame); }},
  });
  EXPECT_EQ(OpenWebDialog(owner_, Options(usage, "使用帮助", 640, 440)), 0);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

TEST_F(WebFrames, UntitledDialogIsAllPageAndShowsTheLoadingPageFirst) {
  const std::string license = AppUrls().licenseUrl;
  CWebFrame* frame = nullptr;
  ModalDriver driver({
      // The loading page on its colour, then the address with a time stamp.
      {"the agreement page", Loaded(license + "?_=", &frame),
       [&] {
         EXPECT_EQ(frame->TitleControl(), nullptr);
         EXPECT_EQ(frame->CloseButton(), nullptr);
         EXPECT_EQ(frame->GetClientSize().cx, 720);
         EXPECT_EQ(frame->GetClientSize().cy, 520);
         EXPECT_EQ(frame->WebView()->GetPos().top, 1);  // only the border above the page
       }},
      {"the page painted into the window",
       [&] {
         return RenderedWithContent(*frame, "WebDialogUntitled", frame->WebView()->GetPos(),
                                    0x202126);
       },
       [&] { PostClose(*frame, 1); }},
  });
  EXPECT_EQ(OpenWebDialog(owner_, Options(license, "用户协议", 720, 520, true, "#202126")), 1);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

TEST_F(WebFrames, PageAlertShowsTheMessageDialogOverTheDialog) {
  const std::string usage = Page("/usage/");
  CWebFrame* frame = nullptr;
  CMessage* message = nullptr;
  ModalDriver driver({
      {"the page", Loaded(usage, &frame),
       [&] { RunScript(frame, "setTimeout(function(){alert('已加入愿望单：星海远征')},0)"); }},
      {"the message dialog", [&] { return (message = CMessage::Topmost()) != nullptr; },
       [&] {
         EXPECT_EQ(message->GetOwner(), frame->GetHWND());
         EXPECT_EQ(WideToUtf8(message->GetText()), "已加入愿望单：星海远征");
         EXPECT_FALSE(frame->IsEnabled());  // the dialog waits for the message
         EXPECT_TRUE(frame->IsWindow());
       }},
      {"the message rendered",
       [&] {
         const std::filesystem::path file =
             std::filesystem::path(LANTERNA_RENDER_DIR) / "WebDialogAlert.png";
         std::filesystem::create_directories(file.parent_path());
         return RenderWindowToPng(*message, file);
       },
       [&] { message->Close(kMessageConfirmed); }},
      {"the dialog takes input again",
       [&] { return CMessage::Topmost() == nullptr && frame->IsEnabled(); },
       [&] { PressEscape(frame); }},
  });
  EXPECT_EQ(OpenWebDialog(owner_, Options(usage, "使用帮助", 560, 380)), 0);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

// The dialog opened last whose page has loaded, other than `other`.
std::function<bool()> OtherLoaded(const std::string& prefix, CWebFrame* const& other,
                                  CWebFrame** out) {
  return [prefix, &other, out] {
    CWebFrame* frame = CWebFrame::Topmost();
    if (frame == nullptr || frame == other || frame->LoadedUrl().rfind(prefix, 0) != 0)
      return false;
    *out = frame;
    return true;
  };
}

// A dialog opens another one (over the main window, as Lanterna.NewWindow does,
// or over itself); then something ends one of them, or everything.
struct Nested {
  CWindowWnd* owner = nullptr;  // stands for the main window
  CWebFrame* outer = nullptr;
  CWebFrame* inner = nullptr;
  int innerResult = -1;
};

struct Nesting {
  const char* name;
  bool overOuter;  // the inner dialog's owner is the outer dialog (else the main window)
  std::function<std::vector<Step>(Nested&)> whenInnerIsUp;
  int outerResult;
  int innerResult;
};

void PrintTo(const Nesting& nesting, std::ostream* out) {
  *out << nesting.name;
}

class WebDialogNesting : public WebFrames, public ::testing::WithParamInterface<Nesting> {};

TEST_P(WebDialogNesting, NothingBreaksAndOwnersTakeInputAgain) {
  const std::string usage = Page("/usage/");
  const std::string license = AppUrls().licenseUrl;
  Nested n;
  n.owner = &owner_;
  std::vector<Step> steps = {
      {"the outer dialog", Loaded(usage, &n.outer),
       [&] {
         const HWND over = GetParam().overOuter ? n.outer->GetHWND() : owner_.GetHWND();
         n.innerResult = OpenWebDialog(over, Options(license, "用户协议", 600, 420));
       }},
      {"the inner dialog", OtherLoaded(license, n.outer, &n.inner),
       [&] {
         EXPECT_EQ(n.inner->GetOwner(),
                   GetParam().overOuter ? n.outer->GetHWND() : owner_.GetHWND());
         EXPECT_FALSE(owner_.IsEnabled());
       }},
  };
  for (Step& step : GetParam().whenInnerIsUp(n))
    steps.push_back(std::move(step));
  ModalDriver driver(std::move(steps));
  EXPECT_EQ(OpenWebDialog(owner_, Options(usage, "使用帮助", 640, 440)), GetParam().outerResult);
  EXPECT_EQ(n.innerResult, GetParam().innerResult);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

std::vector<Nesting> Nestings() {
  return {
      // The inner one ends first; the outer one still runs, so the owner stays disabled.
      {"InnerEndsFirst", false,
       [](Nested& n) {
         return std::vector<Step>{
             {"inner closes", nullptr, [&n] { PostClose(*n.inner, 1); }},
             {"only the outer dialog left", [&n] { return CWebFrame::Topmost() == n.outer; },
              [&n] {
                EXPECT_EQ(n.innerResult, 1);
                EXPECT_FALSE(n.owner->IsEnabled());
                PressEscape(n.outer);
              }},
         };
       },
       0, 1},
      // The window running the inner dialog's owner loop is closed under it.
      {"OuterClosedUnderTheInner", true,
       [](Nested& n) {
         return std::vector<Step>{{"outer closes", nullptr, [&n] { PostClose(*n.outer, 1); }}};
       },
       1, 0},
      // The main window goes while both dialogs and an alert of the inner page are up.
      {"OwnerGoesUnderAnAlert", true,
       [](Nested& n) {
         return std::vector<Step>{
             {"an alert", nullptr,
              [&n] { RunScript(n.inner, "setTimeout(function(){alert('x')},0)"); }},
             {"the message dialog", [] { return CMessage::Topmost() != nullptr; },
              [&n] { n.owner->DestroyWindow(); }},
         };
       },
       0, 0},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, WebDialogNesting, ::testing::ValuesIn(Nestings()),
                         [](const ::testing::TestParamInfo<Nesting>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(WebFrames, AgreementFrameShowsTheLicensePage) {
  testing::MessageBoxCapture boxes;
  const std::string license = AppUrls().licenseUrl;
  CWebFrame* frame = nullptr;
  ModalDriver driver({
      {"the agreement", Loaded(license + "?_=", &frame),
       [&] {
         EXPECT_EQ(frame->GetWindowText(), kLicenseFrameTitle);
         EXPECT_EQ(frame->GetClientSize().cx, 760);  // the skin's size
         EXPECT_EQ(frame->GetClientSize().cy, 560);
         ASSERT_NE(frame->CloseButton(), nullptr);
       }},
      {"the page painted into the window",
       [&] {
         return RenderedWithContent(*frame, "LicenseFrame", frame->WebView()->GetPos(), 0x202126);
       },
       [&] {
         RunScript(frame,
                   "setTimeout(function(){alert(('WkeGlobal' in window) + ' ' + ('Lanterna' in "
                   "window))},0)");
       }},
      // Its alerts are system message boxes: the text as caption and message.
      {"the alert", [&] { return !boxes.Text().empty(); },
       [&] {
#if LANTERNA_WITH_BRIDGE
         EXPECT_EQ(boxes.Text(), "true false\ttrue false\n");
         RunScript(frame, "setTimeout(function(){document.getElementById('agree').click()},0)");
#else
         EXPECT_EQ(boxes.Text(), "false false\tfalse false\n");
         static_cast<CButtonUI*>(frame->CloseButton())->Activate();
#endif
       }},
  });
#if LANTERNA_WITH_BRIDGE
  EXPECT_EQ(OpenLicenseFrame(owner_), 1);  // the page's "agree" closes it with 1
#else
  EXPECT_EQ(OpenLicenseFrame(owner_), 0);
#endif
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

TEST_F(WebFrames, OversizedDialogFitsTheScreen) {
  const std::string usage = Page("/usage/");
  CWebFrame* frame = nullptr;
  ModalDriver driver({{"the page", Loaded(usage, &frame), [&] {
                         // The virtual display is 1600 x 1000.
                         EXPECT_LE(frame->GetClientSize().cx, 1600);
                         EXPECT_LE(frame->GetClientSize().cy, 1000);
                         EXPECT_GT(frame->GetClientSize().cx, 1000);
                         PressEscape(frame);
                       }}});
  EXPECT_EQ(OpenWebDialog(owner_, Options(usage, "使用帮助", 100000, 70000)), 0);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

// How a dialog ends, and the result its opener gets.
struct Ending {
  const char* name;
  int expected;
  std::function<void(CWebFrame*)> end;
};

void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

class WebDialogEndings : public WebFrames, public ::testing::WithParamInterface<Ending> {};

TEST_P(WebDialogEndings, ResultIsTheCloseCode) {
  const std::string usage = Page("/usage/");
  CWebFrame* frame = nullptr;
  ModalDriver driver({{"the page", Loaded(usage, &frame), [&] { GetParam().end(frame); }}});
  EXPECT_EQ(OpenWebDialog(owner_, Options(usage, "使用帮助", 500, 360)), GetParam().expected);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

std::vector<Ending> Endings() {
  std::vector<Ending> endings = {
      {"Escape", 0, [](CWebFrame* f) { PressEscape(f); }},
      {"CloseButton", 0,
       [](CWebFrame* f) { static_cast<CButtonUI*>(f->CloseButton())->Activate(); }},
      {"CloseRequestDone", 1, [](CWebFrame* f) { PostClose(*f, 1); }},
      {"CloseRequestCancel", 0, [](CWebFrame* f) { PostClose(*f, 0); }},
      // The first request ends the window; a later one finds no window.
      {"FirstRequestEnds", 0,
       [](CWebFrame* f) {
         PostClose(*f, 0);
         PostClose(*f, 1);
       }},
  };
#if LANTERNA_WITH_BRIDGE
  // The page's own requests through its window object.
  endings.push_back({"PageCloseFrameDone", 1, [](CWebFrame* f) {
                       RunScript(f, "setTimeout(function(){WkeGlobal.CloseFrame({status:1})},0)");
                     }});
  endings.push_back({"PageCloseFrameWithoutArguments", 0, [](CWebFrame* f) {
                       RunScript(f, "setTimeout(function(){WkeGlobal.CloseFrame()},0)");
                     }});
#endif
  return endings;
}

INSTANTIATE_TEST_SUITE_P(Table, WebDialogEndings, ::testing::ValuesIn(Endings()),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           return std::string(info.param.name);
                         });

#if LANTERNA_WITH_BRIDGE
// The owner window as the main window's store host: what the pages' "Lanterna"
// object reaches (Lanterna.NewWindow opens the web dialog over it).
class OwnerAsStoreHost : public IStoreHost {
 public:
  explicit OwnerAsStoreHost(HWND window) : window_(window) { SetStoreHost(this); }
  ~OwnerAsStoreHost() { SetStoreHost(nullptr); }
  HWND StoreWindow() const override { return window_; }
  int OpenWebDialog(HWND owner, const std::string& optionsText) override {
    return lanterna::OpenWebDialog(owner, optionsText);
  }
  int RunLoading(int) override { return 0; }
  bool OpenOrderFiles(const std::string&) override { return false; }
  bool OpenNetDisk(const std::string&) override { return false; }
  bool CanSignIn() const override { return false; }

 private:
  HWND window_;
};

// What a dialog's page runs to open the agreement in a dialog of its own; its
// callback reports the result with an alert once the callback has returned.
constexpr char kOpenAgreement[] =
    "setTimeout(function () {"
    "  Lanterna.NewWindow({url: location.origin + '/license/', title: '用户协议',"
    "    callback: 'OnAgreementClosed', background: '#202126', width: 600, height: 420,"
    "    isDelay: true, isUntitled: true, isMainChild: false},"
    "    function (ok) { setTimeout(function () { alert('agreement ' + ok); }, 0); });"
    "}, 0)";

TEST_F(WebFrames, PageOpensADialogFromItsDialogAndHearsItsResult) {
  OwnerAsStoreHost host(owner_);
  const std::string usage = Page("/usage/");
  const std::string license = AppUrls().licenseUrl;
  CWebFrame* outer = nullptr;
  CWebFrame* inner = nullptr;
  CMessage* message = nullptr;
  ModalDriver driver({
      {"the outer dialog", Loaded(usage, &outer), [&] { RunScript(outer, kOpenAgreement); }},
      {"the agreement in a dialog of its own", OtherLoaded(license + "?_=", outer, &inner),
       [&] {
         EXPECT_EQ(inner->GetOwner(), owner_.GetHWND());  // the main window
         EXPECT_EQ(inner->TitleControl(), nullptr);
         // The agreement's own button: WkeGlobal.CloseFrame({status: 1}).
         RunScript(inner, "setTimeout(function(){document.getElementById('agree').click()},0)");
       }},
      {"the opener's callback", [&] { return (message = CMessage::Topmost()) != nullptr; },
       [&] {
         EXPECT_EQ(WideToUtf8(message->GetText()), "agreement true");
         EXPECT_EQ(message->GetOwner(), outer->GetHWND());
         message->Close(kMessageConfirmed);
       }},
      {"the outer dialog takes input again",
       [&] { return CMessage::Topmost() == nullptr && outer->IsEnabled(); },
       [&] { PressEscape(outer); }},
  });
  EXPECT_EQ(OpenWebDialog(owner_, Options(usage, "使用帮助", 640, 440)), 0);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

TEST_F(WebFrames, DialogPagesSeeTheirObjects) {
  // "Custom" reports the options text as the dialog received it; "Lanterna" and
  // "WkeGlobal" are there as well, and "WkeEngine" names the engine.
  OwnerAsStoreHost host(owner_);
  const std::string usage = Page("/usage/");
  const std::string options = Options(usage, "使用帮助", 560, 380);
  CWebFrame* frame = nullptr;
  ModalDriver driver({
      {"the page", Loaded(usage, &frame),
       [&] {
         RunScript(frame,
                   "setTimeout(function () { alert([Custom.Name, typeof Lanterna.NewWindow,"
                   "  typeof WkeGlobal.CloseFrame, typeof WkeEngine].join('|')); }, 0)");
       }},
      {"the page's report", [&] { return CMessage::Topmost() != nullptr; },
       [&] {
         EXPECT_EQ(WideToUtf8(CMessage::Topmost()->GetText()),
                   options + "|function|function|string");
         CMessage::Topmost()->Close(kMessageConfirmed);
       }},
      {"the dialog takes input again",
       [&] { return CMessage::Topmost() == nullptr && frame->IsEnabled(); },
       [&] { PressEscape(frame); }},
  });
  EXPECT_EQ(OpenWebDialog(owner_, options), 0);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

TEST_F(WebFrames, PageAsksTheUserThroughItsDialog) {
  // WkeGlobal.Prompt runs the prompt over the dialog while the page waits for it.
  const std::string usage = Page("/usage/");
  CWebFrame* frame = nullptr;
  CMessage* prompt = nullptr;
  ModalDriver driver({
      {"the page", Loaded(usage, &frame),
       [&] {
         RunScript(frame,
                   "setTimeout(function () {"
                   "  var ok = WkeGlobal.Prompt({from: 1, text: '确定要取消这个订单吗？'});"
                   "  setTimeout(function () { alert('prompt ' + ok); }, 0);"
                   "}, 0)");
       }},
      {"the prompt", [&] { return (prompt = CMessage::Topmost()) != nullptr; },
       [&] {
         EXPECT_EQ(prompt->GetMode(), CMessage::kPrompt);
         EXPECT_EQ(prompt->GetOwner(), frame->GetHWND());
         EXPECT_FALSE(frame->IsEnabled());
         prompt->Close(kMessageConfirmed);
       }},
      {"the page's answer",
       [&] {
         // The prompt's object may have been freed, and the alert's take its place.
         CMessage* message = CMessage::Topmost();
         return message != nullptr && message->GetMode() == CMessage::kMessage;
       },
       [&] {
         EXPECT_EQ(WideToUtf8(CMessage::Topmost()->GetText()), "prompt true");
         CMessage::Topmost()->Close(kMessageConfirmed);
       }},
      {"the dialog takes input again",
       [&] { return CMessage::Topmost() == nullptr && frame->IsEnabled(); },
       [&] { PressEscape(frame); }},
  });
  EXPECT_EQ(OpenWebDialog(owner_, Options(usage, "使用帮助", 560, 380)), 0);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

TEST_F(WebFrames, PageMovesItsDialogAndKeepsNewWindowsInItsView) {
  const std::string usage = Page("/usage/");
  const std::string license = AppUrls().licenseUrl;
  CWebFrame* frame = nullptr;
  UiRect before{};
  ModalDriver driver({
      {"the page", Loaded(usage, &frame),
       [&] {
         before = frame->GetWindowRect();
         RunScript(frame, "setTimeout(function(){WkeGlobal.DragMove({x: 30, y: -20})},0)");
       }},
      {"the dialog moved",
       [&] {
         const UiRect now = frame->GetWindowRect();
         return now.left == before.left + 30 && now.top == before.top - 20;
       },
       [&] {
         EXPECT_EQ(frame->GetClientSize().cx, 560);  // moved, not resized
         // A link that asks for a new window, over the whole page.
         RunScript(frame,
                   "var a = document.createElement('a');"
                   "a.href = location.origin + '/license/'; a.target = '_blank';"
                   "a.style.cssText = 'position:fixed;left:0;top:0;right:0;bottom:0';"
                   "document.body.appendChild(a);");
       }},
      {"the user clicks it", nullptr, [&] { ClickWeb(frame->WebView(), 200, 150); }},
      {"the linked page in the same dialog", Loaded(license),
       [&] {
         EXPECT_EQ(CWebFrame::Topmost(), frame);
         PressEscape(frame);
       }},
  });
  EXPECT_EQ(OpenWebDialog(owner_, Options(usage, "使用帮助", 560, 380)), 0);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

TEST_F(WebFrames, PageOfANestedDialogClosesTheMainWindow) {
  // WkeGlobal.CloseFrame({status: 3}) closes the main window, and with it both
  // dialogs, while the outer page still waits in Lanterna.NewWindow.
  OwnerAsStoreHost host(owner_);
  const std::string usage = Page("/usage/");
  const std::string license = AppUrls().licenseUrl;
  CWebFrame* outer = nullptr;
  CWebFrame* inner = nullptr;
  ModalDriver driver({
      {"the outer dialog", Loaded(usage, &outer), [&] { RunScript(outer, kOpenAgreement); }},
      {"the inner dialog", OtherLoaded(license + "?_=", outer, &inner),
       [&] { RunScript(inner, "setTimeout(function(){WkeGlobal.CloseFrame({status:3})},0)"); }},
  });
  EXPECT_EQ(OpenWebDialog(owner_, Options(usage, "使用帮助", 640, 440)), 0);
  EXPECT_FALSE(owner_.IsWindow());
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}
#endif

}  // namespace
}  // namespace lanterna
