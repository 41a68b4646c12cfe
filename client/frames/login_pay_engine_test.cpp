// The login frame and the two pay frames with the real web engine against the
// demo store's own pages: every property and function of "Login", "Sales" and
// "Orders" with right and wrong arguments, how the frames end, the pay-for
// frame's order check, the origin lock, and the store's pages used as a user
// would (sign in, buy a game, pay an unpaid order). The windows' renderings are
// kept in the build tree (renderings/) for people to look at.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/frames/license_frame.h"
#include "client/frames/login_frame.h"
#include "client/frames/pay_frame.h"
#include "client/frames/testing/frame_input.h"
#include "client/frames/testing/modal_driver.h"
#include "client/kit/button.h"
#include "client/kit/render.h"
#include "client/platform/text.h"
#include "client/ui/message_dlg.h"
#include "client/ui/testing/store_session.h"
#include "client/web/store_host.h"
#include "client/web/wke_webkit_ui.h"
#include "client/web/wke_wrapper.h"
#include "store/demo_accounts.h"
#include "store/testing/https_call.h"

#include "client/web/testing/lsan_options.h"

namespace lanterna {
namespace {

using frametest::ModalDriver;
using frametest::PressEscape;
using frametest::PressKey;
using frametest::Quoted;
using frametest::RunScript;
using frametest::Step;

// Results come back with their type, as the tests below expect them: "boolean:true", "number:3",
// "object:[...]", a quoted string, or the bare word "function".
std::string Show(CWebFrame* frame, const std::string& expression) {
  return frametest::Show(frame->WebView(), expression);
}

// Stands for the main window: the frames' owner and the store host.
class MainStandIn : public CWindowWnd, public IStoreHost {
 public:
  MainStandIn() {
    // A 1200x800 popup at (40,40), shown, so that the frames opened over it have a visible owner
    // to disable and to centre on.
    Create(0, "main", WS_POPUP, 0, 40, 40, 1200, 800);
    ShowWindow(true);
    // It registers itself as the store host for the frames' calls. The destructor clears the
    // registration before the window is destroyed.
    SetStoreHost(this);
  }
  ~MainStandIn() override {
    SetStoreHost(nullptr);
    DestroyWindow();
  }
  HWND StoreWindow() const override { return GetHWND(); }
  // The host calls these tests do not use answer 0 or false, so that nothing else opens during a
  // test.
  int OpenWebDialog(HWND, const std::string&) override { return 0; }
  int RunLoading(int) override { return 0; }
  bool OpenOrderFiles(const std::string&) override { return false; }
  bool OpenNetDisk(const std::string&) override { return false; }
  bool CanSignIn() const override { return true; }

 protected:
  std::string_view GetWindowClassName() const override { return "TestMain"; }
};

// Renders the window into renderings/<name>.png; true once the page area shows
// more than one colour (the page has been painted into the window).
bool Rendered(CWebFrame& frame, const char* name) {
  const std::filesystem::path file =
      std::filesystem::path(LANTERNA_RENDER_DIR) / (std::string(name) + ".png");
  // The render directory is created on first use.
  std::filesystem::create_directories(file.parent_path());
  if (!RenderWindowToPng(frame, file))
    return false;
  // The PNG is read back from disk, so the check sees exactly what was written.
  GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  if (image == nullptr)
    return false;
  // Only the web view's rectangle is examined, in the window's own coordinates. Its top-left pixel
  // serves as the reference colour.
  const UiRect area = frame.WebView()->GetPos();
  const int channels = gdk_pixbuf_get_n_channels(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const guchar* pixels = gdk_pixbuf_get_pixels(image);
  const guchar* first = pixels + area.top * stride + area.left * channels;
  int differing = 0;
  // Both loops are cut to the image's size, so a web view that reaches past the rendering reads no
  // pixel beyond its right or bottom edge.
  for (int y = area.top; y < std::min<int>(area.bottom, gdk_pixbuf_get_height(image)); ++y) {
    for (int x = area.left; x < std::min<int>(area.right, gdk_pixbuf_get_width(image)); ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      differing += p[0] != first[0] || p[1] != first[1] || p[2] != first[2];
    }
  }
  g_object_unref(image);
  // More than 2% of the page area must differ from the reference pixel. For example, a 400x300
  // area needs over 2400 differing pixels, so a blank or nearly blank page does not count as
  // painted.
  return differing > area.Width() * area.Height() / 50;
}

class AccountFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    session_ = new uitest::StoreSession(LANTERNA_DIST_DIR);
    // The store also stands for a payment provider under its other name.
    g_wkeWrapper->wkeSetTrustedCertificateFile(session_->Store().CaFile().c_str(),
                                               "127.0.0.1 localhost");
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  void SetUp() override {
    // An ASSERT in SetUp stops the test before its body when the store did not start.
    ASSERT_TRUE(session_->Started());
    // Each test starts signed out, with both payment methods on and no membership or plans,
    // because earlier tests change this shared state.
    Client().openid.clear();
    Client().aliPay = Client().wechatPay = true;
    App()->orderList.vip = {};
    App()->store.vips.clear();
  }
  void TearDown() override {
    // After each test, every frame and message box must be gone, which shows that each modal loop
    // has ended.
    EXPECT_EQ(CWebFrame::Topmost(), nullptr);
    EXPECT_EQ(CMessage::Topmost(), nullptr);
    if (main_.IsWindow()) {
      EXPECT_TRUE(main_.IsEnabled());
    }
  }

  static AppContext* App() { return &session_->Context(); }
  static ClientInfo& Client() { return *session_->Context().client; }
  static const Urls& AppUrls() { return session_->Context().urls; }
  // The same store and port under the name localhost, which the OriginLock tests below use as
  // another origin than the frames' own pages.
  static std::string OtherOrigin() {
    return "https://localhost:" + std::to_string(session_->Store().Port());
  }

  // The frame opened last, once its page (address starting with `prefix`) has loaded.
  static std::function<bool()> Loaded(const std::string& prefix, CWebFrame** out) {
    // rfind(prefix, 0) == 0 is a starts-with test, so callers pass the page address plus "?_=" and
    // any value after it matches. out is written only on success.
    return [prefix, out] {
      CWebFrame* frame = CWebFrame::Topmost();
      if (frame == nullptr || frame->LoadedUrl().rfind(prefix, 0) != 0)
        return false;
      *out = frame;
      return true;
    };
  }
  // A page expression has come to show `expected`.
  static std::function<bool()> Shows(CWebFrame* const& frame, std::string expression,
                                     std::string expected) {
    // frame is captured by reference, so the check reads the pointer that an earlier step filled
    // in, not the null it held when the steps were built.
    return [&frame, expression, expected] { return Show(frame, expression) == expected; };
  }

  // A service call of the store for checks, as the client frames it.
  static rapidjson::Document Api(const std::string& endpoint, const std::string& body) {
    HttpsCall call;
    call.method = "POST";
    call.url = session_->Store().ApiUrl(endpoint);
    call.caFile = session_->Store().CaFile();
    call.headers = {"Content-Type: application/x-www-form-urlencoded"};
    call.body = body;
    rapidjson::Document doc;
    doc.Parse(call.Run().body.c_str());
    // A failed call or a non-JSON answer becomes an empty object, so callers test for members
    // instead of meeting a non-object.
    if (!doc.IsObject())
      doc.SetObject();
    return doc;
  }
  // The account's order with this number as JSON text ("" when absent).
  static std::string OrderText(const char* openid, const std::string& sn) {
    const rapidjson::Document orders = Api("orders", std::string("hwid=t&openid=") + openid);
    // With no data array, "" is returned, the same answer as for an order that is not there.
    if (!orders.HasMember("data") || !orders["data"].IsArray())
      return "";
    for (const auto& order : orders["data"].GetArray()) {
      // Orders are matched by order_sn alone. The match is written back as compact JSON, the text
      // OpenPayForFrame takes.
      if (order["order_sn"].GetString() == sn) {
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        order.Accept(writer);
        return text.GetString();
      }
    }
    return "";
  }

  static uitest::StoreSession* session_;
  MainStandIn main_;
};

uitest::StoreSession* AccountFrames::session_ = nullptr;

// ---- The login frame -------------------------------------------------------

TEST_F(AccountFrames, LoginObjectAnswersTheLoginPage) {
  CWebFrame* frame = nullptr;
  // Each step is a name, a condition and an action, given in order. OpenLoginFrame below runs the
  // modal loop in which they are met, and Done and Failure report the outcome afterwards.
  ModalDriver driver({
      {"the login page", Loaded(AppUrls().loginUrl + "?_=", &frame),
       [&] {
         EXPECT_EQ(frame->GetOwner(), main_.GetHWND());
         // The owner stays disabled while the modal frame runs.
         EXPECT_FALSE(main_.IsEnabled());
         EXPECT_NE(frame->CloseButton(), nullptr);
         EXPECT_EQ(frame->GetClientSize().cx, 420);  // the skin's size
         EXPECT_EQ(frame->GetClientSize().cy, 540);
         // The window icon from the skin pack.
         GdkPixbuf* icon = gtk_window_get_icon(frame->GetGtkWindow());
         ASSERT_NE(icon, nullptr);
         // Only the icon's width is checked, as a multiple of 16, not an exact size.
         EXPECT_EQ(gdk_pixbuf_get_width(icon) % 16, 0);
         // A property that holds a function shows as the bare word "function", while typeof yields
         // a string, hence Quoted on the typeof rows.
         const std::vector<std::pair<std::string, std::string>> cases = {
             {"Login.Name", Quoted(kLoginObjectName)},
             {"Login.OpenLicense", "function"},
             {"Login.SyncMember", "function"},
             {"Login.name", "undefined"},  // names are compared exactly
             {"Login.Other", "undefined"},
             {"(Login.Name = 'x', Login.Name)", Quoted(kLoginObjectName)},  // not written
             {"typeof WkeGlobal.IsLogined", Quoted("function")},
             {"typeof Lanterna", Quoted("undefined")},
             {"typeof Sales", Quoted("undefined")},
             {"typeof WkeEngine", Quoted("string")},
         };
         for (const auto& [expression, expected] : cases)
           EXPECT_EQ(Show(frame, expression), expected) << expression;
       }},
      // The page's title becomes the window's text.
      {"the page title as window text", [&] { return frame->GetWindowText() == "登录灯笼游戏"; },
       [&] { PressEscape(frame); }},
  });
  // Escape in the last step gives the result 0.
  EXPECT_EQ(OpenLoginFrame(main_), 0);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

TEST_F(AccountFrames, SyncMemberTakesBothResultFormsAndRefusesTheRest) {
  // The rows run in order on shared state. Each row gives the answer and the openid, membership
  // status and name left afterwards, so the last two rows build on the sign-in made by the
  // code-200 row.
  struct Case {
    const char* call;
    bool answer;
    const char* openid;  // afterwards
    unsigned status;
    const char* name;
  } cases[] = {
      {"Login.SyncMember('')", false, "", 0, ""},
      {"Login.SyncMember()", false, "", 0, ""},
      {"Login.SyncMember(5)", false, "", 0, ""},
      {"Login.SyncMember('{\"status\":1}', 1)", false, "", 0, ""},
      {"Login.SyncMember('not json')", false, "", 0, ""},
      {"Login.SyncMember('[1,2]')", false, "", 0, ""},
      {"Login.SyncMember('\"text\"')", false, "", 0, ""},
      {"Login.SyncMember('{\"code\":500,\"data\":{}}')", false, "", 0, ""},
      {"Login.SyncMember('{\"code\":200}')", false, "", 0, ""},
      {"Login.SyncMember('{\"code\":200,\"data\":{\"openid\":5}}')", false, "", 0, ""},
      // A bare membership: the membership only.
      {"Login.SyncMember('{\"status\":0,\"name\":\"n\"}')", true, "", 0, "n"},
      // A login result: signed in, the membership replaced as a whole.
      {"Login.SyncMember('{\"code\":200,\"data\":{\"openid\":\"x\",\"advanced\":{\"status\":1}}}')",
       true, "x", 1, ""},
      {"Login.SyncMember('{\"status\":1,\"name\":\"年度会员\"}')", true, "x", 1, "年度会员"},
      {"Login.SyncMember('{\"code\":500,\"data\":{\"openid\":\"y\"}}')", false, "x", 1, "年度会员"},
  };
  CWebFrame* frame = nullptr;
  ModalDriver driver({
      {"the login page", Loaded(AppUrls().loginUrl + "?_=", &frame),
       [&] {
         EXPECT_EQ(Show(frame, "WkeGlobal.IsLogined()"), "boolean:false");
         // All three fields are compared after every call. For example, the final code-500 row
         // carries openid "y" and still leaves "x" and the membership as they were.
         for (const Case& c : cases) {
           EXPECT_EQ(Show(frame, c.call), c.answer ? "boolean:true" : "boolean:false") << c.call;
           EXPECT_EQ(Client().openid, c.openid) << c.call;
           EXPECT_EQ(App()->orderList.vip.status, c.status) << c.call;
           EXPECT_EQ(App()->orderList.vip.name, c.name) << c.call;
         }
         // IsLogined and Token follow the openid set by the code-200 row.
         EXPECT_EQ(Show(frame, "WkeGlobal.IsLogined()"), "boolean:true");
         EXPECT_EQ(Show(frame, "WkeGlobal.Token"), Quoted("x"));
         // The result stays although the frame ends with 0.
         PressEscape(frame);
       }},
  });
  // Escape gives 0, yet the openid synced by the page is kept, as the last check shows.
  EXPECT_EQ(OpenLoginFrame(main_), 0);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
  EXPECT_EQ(Client().openid, "x");
}

TEST_F(AccountFrames, OpenLicenseShowsTheAgreementOverTheLoginFrame) {
  CWebFrame* login = nullptr;
  CWebFrame* license = nullptr;
  // The agreement is any topmost frame other than the login frame whose page address starts with
  // licenseUrl.
  auto agreement = [&] {
    CWebFrame* top = CWebFrame::Topmost();
    if (top == nullptr || top == login || top->LoadedUrl().rfind(AppUrls().licenseUrl, 0) != 0)
      return false;
    license = top;
    return true;
  };
  // The login frame must be on top again and re-enabled once the agreement has closed.
  auto loginAgain = [&] { return CWebFrame::Topmost() == login && login->IsEnabled(); };
  ModalDriver driver({
      {"the login page", Loaded(AppUrls().loginUrl + "?_=", &login),
       [&] { EXPECT_EQ(Show(login, "Login.OpenLicense()"), "boolean:true"); }},
      {"the agreement", agreement,
       [&] {
         // The agreement's owner is the login frame, because the message handler passes its own
         // window.
         EXPECT_EQ(license->GetOwner(), login->GetHWND());
         EXPECT_FALSE(login->IsEnabled());
         PressEscape(license);
       }},
      // The page's own link goes the same way.
      {"the login frame again", loginAgain,
       [&] {
         // The click is deferred with setTimeout, so RunScript returns before the page acts.
         RunScript(login, "setTimeout(function(){document.getElementById('license').click()},0)");
       }},
      {"the agreement from the link", agreement, [&] { PressEscape(license); }},
      {"the login frame once more", loginAgain,
       [&] { RunScript(login, "setTimeout(function(){WkeGlobal.CloseFrame({status:1})},0)"); }},
  });
  // WkeGlobal.CloseFrame({status:1}) in the last step makes the result 1.
  EXPECT_EQ(OpenLoginFrame(main_), 1);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

void ClickElement(CWebFrame* frame, const std::string& id) {
  EXPECT_TRUE(frametest::ClickElement(frame->WebView(), "#" + id)) << id;
}

bool TypeInto(CWebFrame* frame, const std::string& id, const std::string& text) {
  return frametest::TypeInto(frame->WebView(), id, text);
}

TEST_F(AccountFrames, LoginPageShowsErrorsAndSignsIn) {
  CWebFrame* frame = nullptr;
  const std::string error = "document.getElementById('error').textContent";
  ModalDriver driver({
      {"the login page", Loaded(AppUrls().loginUrl + "?_=", &frame),
       [&] {
         // Typed as a user would: an account the store does not know.
         ASSERT_TRUE(TypeInto(frame, "account", "nobody"));
         ASSERT_TRUE(TypeInto(frame, "password", "lantern-demo"));
         // Here the form is sent with the Return key, and below with the submit button, so both
         // ways are exercised.
         PressKey(frame->WebView(), GDK_KEY_Return);
       }},
      {"unknown account", Shows(frame, error, Quoted("账号或密码错误")),
       [&] {
         // The error text is cleared, so that the next Shows step waits for a fresh answer rather
         // than matching the old one.
         RunScript(frame, "document.getElementById('error').textContent=''");
         ASSERT_TRUE(TypeInto(frame, "account", "demo-member"));
         ASSERT_TRUE(TypeInto(frame, "password", "wrong"));
         ClickElement(frame, "submit");
       }},
      {"wrong password", Shows(frame, error, Quoted("账号或密码错误")),
       [&] {
         EXPECT_TRUE(frame->IsWindow());  // the frame stays
         EXPECT_TRUE(Client().openid.empty());
       }},
      {"the error rendered", [&] { return Rendered(*frame, "LoginFrameError"); },
       [&] {
         // Only the password is retyped; the account field still holds demo-member.
         ASSERT_TRUE(TypeInto(frame, "password", "lantern-demo"));
         ClickElement(frame, "submit");
       }},
      // Signed in: the page closes the frame with 1.
  });
  // No step closes the frame. After the correct password the page itself ends it with 1 and syncs
  // the member's openid and membership.
  EXPECT_EQ(OpenLoginFrame(main_), 1);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
  EXPECT_EQ(Client().openid, kDemoMemberOpenid);
  EXPECT_EQ(App()->orderList.vip.status, 1u);
  EXPECT_EQ(App()->orderList.vip.name, "年度会员");
}

// ---- The pay frame ---------------------------------------------------------

constexpr char kTaggedItem[] = R"({"id":3,"name":"n","price":9.9,"tags":["a","b"]})";

TEST_F(AccountFrames, SalesAnswersItsItemPlansAndDrag) {
  App()->store.vips = {{1, 1, "月度会员", "", "30天", 19.9f, 30.0f, 0},
                       {3, 3, "年度会员", "超值", "365天", 129.0f, 360.0f, 1}};
  CWebFrame* frame = nullptr;
  ModalDriver driver({
      {"the pay page", Loaded(AppUrls().payUrl + "?_=", &frame),
       [&] {
         // Keys that kTaggedItem lacks still appear in the fixed order. meta, for one, reads as an
         // empty array.
         const std::vector<std::pair<std::string, std::string>> cases = {
             {"Object.keys(Sales.Order).join()",
              Quoted("id,name,size,type,price,discount,original,meta,order,header,tags,group,"
                     "icon,smaill,big,desc,top")},
             {"Sales.Order.id", "number:3"},
             {"Sales.Order.name", Quoted("n")},
             {"Sales.Order.price", "number:9.899999618530273"},  // single precision
             {"Sales.Order.tags", "object:[\"a\",\"b\"]"},
             {"Sales.Order.meta", "object:[]"},
             {"Sales.Order === Sales.Order", "boolean:false"},  // built at every read
             {"Sales.Member.length", "number:2"},
             {"Object.keys(Sales.Member[0]).join()",
              Quoted("id,type,name,top,desc,price,original,choice")},
             {"Sales.Member[1].name", Quoted("年度会员")},
             {"Sales.CloseFrame", "function"},
             {"Sales.DragMove", "function"},
             {"Sales.order", "undefined"},
             {"(Sales.Other = '{\"id\":9}', Sales.Order.id)", "number:3"},  // only "Order" writes
             // Writing the item replaces it for later reads of this page.
             {"(Sales.Order = '{\"id\":7,\"name\":\"新游戏\"}', Sales.Order.name)",
              Quoted("新游戏")},
             {"Sales.Order.id", "number:7"},
             {"(Sales.Order = 'not json', Sales.Order.id)", "number:0"},
             {"Sales.DragMove()", "boolean:false"},
             {"Sales.DragMove({x:'a',y:1})", "boolean:false"},
             {"Sales.DragMove({x:1,y:1},2)", "boolean:false"},
             {"typeof Orders", Quoted("undefined")},
             {"typeof Login", Quoted("undefined")},
             {"typeof Lanterna", Quoted("undefined")},
         };
         for (const auto& [expression, expected] : cases)
           EXPECT_EQ(Show(frame, expression), expected) << expression;
         // DragMove moves the window by the given offset: {x:10,y:5} shifts it 10 right and 5 down
         // and keeps its size.
         const UiRect before = frame->GetWindowRect();
         EXPECT_EQ(Show(frame, "Sales.DragMove({x:10,y:5})"), "boolean:true");
         const UiRect after = frame->GetWindowRect();
         EXPECT_EQ(after.left - before.left, 10);
         EXPECT_EQ(after.top - before.top, 5);
         EXPECT_EQ(after.Width(), before.Width());
         PressEscape(frame);
       }},
  });
  EXPECT_EQ(OpenPayFrame(main_, kTaggedItem), 0);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

// How the pay frame ends, and what its opener gets.
struct PayEnding {
  const char* name;
  const char* script;
  // The value OpenPayFrame must return for this ending.
  int result;
  bool mainWindowCloses;
};

class PayFrameEndings : public AccountFrames, public ::testing::WithParamInterface<PayEnding> {};

TEST_P(PayFrameEndings, ResultIsTheCloseCode) {
  CWebFrame* frame = nullptr;
  ModalDriver driver({{"the pay page", Loaded(AppUrls().payUrl + "?_=", &frame), [&] {
                         // The ending runs from a timer, so RunScript returns before the frame
                         // closes.
                         RunScript(frame, std::string("setTimeout(function(){") +
                                              GetParam().script + "},0)");
                       }}});
  EXPECT_EQ(OpenPayFrame(main_, kTaggedItem), GetParam().result);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
  // Pending messages are pumped, so that a close of the main window requested by status 2 has
  // taken effect before IsWindow is checked.
  PumpPendingMessages();
  EXPECT_EQ(main_.IsWindow(), !GetParam().mainWindowCloses);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PayFrameEndings,
    ::testing::Values(PayEnding{"Done", "Sales.CloseFrame({status:1})", 1, false},
                      PayEnding{"NoArgument", "Sales.CloseFrame()", 0, false},
                      PayEnding{"OtherStatus", "Sales.CloseFrame({status:3})", 0, false},
                      PayEnding{"StatusNotANumber", "Sales.CloseFrame({status:'1'})", 0, false},
                      PayEnding{"WindowObjectDone", "WkeGlobal.CloseFrame({status:1})", 1, false},
                      PayEnding{"CancelButton", "document.getElementById('cancel').click()", 0,
                                false},
                      // Status 2 closes the main window; the frame goes with it.
                      PayEnding{"MainWindow", "Sales.CloseFrame({status:2})", 0, true}),
    [](const ::testing::TestParamInfo<PayEnding>& info) { return std::string(info.param.name); });

// ---- The pay-for frame -----------------------------------------------------

TEST_F(AccountFrames, OrdersAnswersTheOrderText) {
  const std::string order = R"({"id":5,"order_sn":"A1","title":"星海远征"})";
  CWebFrame* frame = nullptr;
  ModalDriver driver({
      {"the pay-for page", Loaded(AppUrls().payforUrl + "?_=", &frame),
       [&] {
         // 39 counts UTF-16 units, with four for the title's characters. It shows that writing
         // Other left the order text as it was.
         const std::vector<std::pair<std::string, std::string>> cases = {
             {"Orders.Payfor", Quoted(R"({\"id\":5,\"order_sn\":\"A1\",\"title\":\"星海远征\"})")},
             {"Orders.payfor", "undefined"},
             {"(Orders.Other = 'x', Orders.Payfor.length)", "number:39"},  // only "Payfor" writes
             {"(Orders.Payfor = '改过的', Orders.Payfor)", Quoted("改过的")},
             {"typeof Sales", Quoted("undefined")},
             {"typeof Lanterna", Quoted("undefined")},
             {"typeof WkeGlobal.CloseFrame", Quoted("function")},
         };
         for (const auto& [expression, expected] : cases)
           EXPECT_EQ(Show(frame, expression), expected) << expression;
         // The close button is activated directly instead of pressing Escape, and it too gives 0.
         static_cast<CButtonUI*>(frame->CloseButton())->Activate();
       }},
  });
  EXPECT_EQ(OpenPayForFrame(main_, order), 0);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

class PayForOrderCheck : public AccountFrames, public ::testing::WithParamInterface<const char*> {};

TEST_P(PayForOrderCheck, AnUnusableOrderEndsTheFrameWithTheMessage) {
  CMessage* message = nullptr;
  ModalDriver driver({
      {"the message", [&] { return (message = CMessage::Topmost()) != nullptr; },
       [&] {
         EXPECT_EQ(WideToUtf8(message->GetText()), kBadOrderMessage);
         // The message has no owner, and it comes while the frame exists but has loaded nothing,
         // so the order is checked before any page loads.
         EXPECT_EQ(message->GetOwner(), HWND(0));
         ASSERT_NE(CWebFrame::Topmost(), nullptr);
         EXPECT_TRUE(CWebFrame::Topmost()->LoadedUrl().empty());  // no page was loaded
         // Confirming the message ends the frame with 0.
         message->Close(kMessageConfirmed);
       }},
  });
  EXPECT_EQ(OpenPayForFrame(main_, GetParam()), 0);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

// Each value breaks one rule: id 0, no order_sn, an empty order_sn, an order_sn that is not a
// string, text that is not JSON, and empty text.
INSTANTIATE_TEST_SUITE_P(Table, PayForOrderCheck,
                         ::testing::Values(R"({"id":0,"order_sn":"A1"})", R"({"id":5})",
                                           R"({"id":5,"order_sn":""})", R"({"id":5,"order_sn":7})",
                                           "not json", ""));

// ---- The origin lock -------------------------------------------------------

struct Opener {
  const char* name;
  std::function<int(HWND)> open;
  // Pointer to the Urls member that holds this frame's page address.
  std::string Urls::*page;
  const char* object;
};

class OriginLock : public AccountFrames, public ::testing::WithParamInterface<Opener> {};

// A payment provider's page (another origin) loaded in the frame sees none of
// the frame's objects.
TEST_P(OriginLock, AnotherOriginsPageSeesNothing) {
  const std::string provider = OtherOrigin() + "/usage/";
  const std::string object = GetParam().object;
  CWebFrame* frame = nullptr;
  ModalDriver driver({
      {"the store's page", Loaded(AppUrls().*GetParam().page + "?_=", &frame),
       [&] {
         // The object exists on the store's own page before the navigation.
         EXPECT_EQ(Show(frame, "typeof " + object), Quoted("object"));
         // The page navigates itself to the other origin from a timer, as a link to a payment
         // provider would.
         RunScript(frame, "setTimeout(function(){location.href='" + provider + "'},0)");
       }},
      {"the provider's page", Loaded(provider, &frame),
       [&] {
         // After the navigation none of the three names exist, including WkeEngine, which the
         // login page saw as a string.
         for (const std::string& name :
              {object, std::string("WkeGlobal"), std::string("WkeEngine")})
           EXPECT_EQ(Show(frame, "typeof " + name), Quoted("undefined")) << name;
         PressEscape(frame);
       }},
  });
  EXPECT_EQ(GetParam().open(main_), 0);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
}

INSTANTIATE_TEST_SUITE_P(
    Table, OriginLock,
    ::testing::Values(
        Opener{"Login", [](HWND owner) { return OpenLoginFrame(owner); }, &Urls::loginUrl, "Login"},
        Opener{"Sales", [](HWND owner) { return OpenPayFrame(owner, kTaggedItem); }, &Urls::payUrl,
               "Sales"},
        Opener{"Orders",
               [](HWND owner) { return OpenPayForFrame(owner, R"({"id":5,"order_sn":"A1"})"); },
               &Urls::payforUrl, "Orders"}),
    [](const ::testing::TestParamInfo<Opener>& info) { return std::string(info.param.name); });

// ---- The store's payment pages ---------------------------------------------

TEST_F(AccountFrames, PayPageBuysAGameForTheSignedInAccount) {
  // Signed in as the basic demo account, so the new order lands in that account's list.
  Client().openid = kDemoBasicOpenid;
  const std::string base = session_->Store().BaseUrl();
  const std::string item =
      R"({"id":2,"name":"龙脊山脉 Dragonspine Ridge","size":"62.3 GB","type":1,"price":128,)"
      R"("original":142,"meta":["角色扮演","奇幻"],"tags":["中文字幕","单人"],"header":")" +
      base + R"(/static/cover/2-header.svg","desc":"在龙脊山脉的雪峰之间冒险。"})";
  CWebFrame* frame = nullptr;
  ModalDriver driver({
      {"the pay page", Loaded(AppUrls().payUrl + "?_=", &frame),
       [&] {
         EXPECT_EQ(Show(frame, "document.getElementById('name').textContent"),
                   Quoted("龙脊山脉 Dragonspine Ridge"));
         // The price 128 in the item text shows on the button as ¥128.00.
         EXPECT_EQ(Show(frame, "document.getElementById('confirm').textContent"),
                   Quoted("确认支付 ¥128.00"));
       }},
      {"the pay frame rendered", [&] { return Rendered(*frame, "PayFrame"); },
       [&] { ClickElement(frame, "confirm"); }},
  });
  // The confirm click alone must make the page end the frame with 1.
  EXPECT_EQ(OpenPayFrame(main_, item), 1);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
  const rapidjson::Document orders =
      Api("orders", std::string("hwid=t&openid=") + kDemoBasicOpenid);
  bool bought = false;
  // Any order with the item's title and status 1 counts; the account may hold other orders.
  for (const auto& order : orders["data"].GetArray()) {
    bought |= std::string(order["title"].GetString()) == "龙脊山脉 Dragonspine Ridge" &&
              order["status"].GetInt() == 1;
  }
  EXPECT_TRUE(bought);
}

TEST_F(AccountFrames, PayForPageSettlesTheUnpaidOrder) {
  Client().openid = kDemoMemberOpenid;
  // The unpaid order is fetched from the store in the same JSON form the frame takes, so the page
  // works on a real order.
  const std::string order = OrderText(kDemoMemberOpenid, kDemoUnpaidOrderSn);
  ASSERT_FALSE(order.empty());
  CWebFrame* frame = nullptr;
  ModalDriver driver({
      {"the pay-for page", Loaded(AppUrls().payforUrl + "?_=", &frame),
       [&] {
         EXPECT_EQ(Show(frame, "document.getElementById('name').textContent"),
                   Quoted("赛博霓虹 Neon Circuit"));
       }},
      {"the pay-for frame rendered", [&] { return Rendered(*frame, "PayForFrame"); },
       [&] { ClickElement(frame, "confirm"); }},
  });
  EXPECT_EQ(OpenPayForFrame(main_, order), 1);
  EXPECT_TRUE(driver.Done()) << driver.Failure();
  rapidjson::Document paid;
  // The order is read again after payment; status 1 shows it is now settled.
  paid.Parse(OrderText(kDemoMemberOpenid, kDemoUnpaidOrderSn).c_str());
  ASSERT_TRUE(paid.IsObject());
  EXPECT_EQ(paid["status"].GetInt(), 1);
}

}  // namespace
}  // namespace lanterna
