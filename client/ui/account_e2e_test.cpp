// Signing in and buying end to end: the main window on the demo store's own
// pages with the real web engine, driven as a user would (keys and clicks into
// the windows; page script only to read what the pages show). The windows'
// renderings are kept in the build tree (renderings/) for people to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/app/app_context.h"
#include "client/app/loading_dialog.h"
#include "client/frames/login_frame.h"
#include "client/frames/pay_frame.h"
#include "client/frames/testing/frame_input.h"
#include "client/frames/testing/modal_driver.h"
#include "client/kit/render.h"
#include "client/platform/testing/main_loop.h"
#include "client/platform/text.h"
#include "client/service/member_info.h"
#include "client/ui/frame_wnd.h"
#include "client/ui/message_dlg.h"
#include "client/ui/testing/store_session.h"
#include "client/web/wke_webkit_ui.h"
#include "store/demo_accounts.h"

#include "client/web/testing/lsan_options.h"

namespace lanterna {
namespace {

using frametest::ClickElement;
using frametest::ModalDriver;
using frametest::PressEscape;
using frametest::Quoted;
using frametest::RunScript;
using frametest::Show;
using frametest::TypeInto;
using lanterna::testing::RunUntil;

class StoreFrame : public CFrameWnd {
 public:
  std::vector<std::string> finished;  // addresses loaded, in order

 protected:
  void OnLoadingFinish(CWkeWebkitUI*, const wkeWChar* url, wkeLoadingResult result,
                       const wkeWChar*) override {
    if (result == WKE_LOADING_SUCCEEDED)
      finished.push_back(WideToUtf8(url));
  }
};

bool Render(CWindowWnd& window, const char* name) {
  const std::filesystem::path file =
      std::filesystem::path(LANTERNA_RENDER_DIR) / (std::string(name) + ".png");
  std::filesystem::create_directories(file.parent_path());
  return RenderWindowToPng(window, file);
}

// A text as JSON writes it inside a string (quotes escaped).
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"')
      out += '\\';
    out += c;
  }
  return out;
}

class AccountEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.Started());
    SetLoadingRunner(&RunLoadingDialog);
  }
  void TearDown() override {
    EXPECT_EQ(CWebFrame::Topmost(), nullptr);
    EXPECT_EQ(CMessage::Topmost(), nullptr);
    if (IsWindow(frame_.GetHWND()))
      frame_.DestroyWindow();
    PumpPendingMessages();
    SetLoadingRunner(nullptr);
  }

  // Opens the main window signed in as `openid` ("" for nobody).
  void OpenStore(const std::string& openid) {
    session_.Context().client->openid = openid;
    ASSERT_NE(frame_.CreateMainWindow(), 0u) << frame_.GetSkinError();
    frame_.ShowWindow();
  }
  CWkeWebkitUI* Store() { return frame_.StoreView(); }
  std::string StoreShows(const std::string& expression) { return Show(Store(), expression); }
  // The store front has drawn its catalogue.
  std::function<bool()> StoreFrontUp() {
    return [this] {
      return !frame_.finished.empty() && frame_.finished.back().rfind(session_.GameUrl(), 0) == 0 &&
             StoreShows("document.querySelectorAll('.card').length > 0") == "boolean:true";
    };
  }
  // The frame opened last, once its page (address starting with `prefix`) has loaded.
  static std::function<bool()> FrameLoaded(const std::string& prefix, CWebFrame** out) {
    return [prefix, out] {
      CWebFrame* frame = CWebFrame::Topmost();
      if (frame == nullptr || frame->LoadedUrl().rfind(prefix, 0) != 0)
        return false;
      *out = frame;
      return true;
    };
  }
  const Urls& AppUrls() { return session_.Context().urls; }
  OrderList& Orders() { return session_.Context().orderList; }
  const OrderRecord* OrderTitled(const std::string& title) {
    for (const OrderRecord& order : Orders().data) {
      if (order.title == title)
        return &order;
    }
    return nullptr;
  }

  // Runs the main loop until the driver is through (or has given up).
  void Drive(ModalDriver& driver) {
    EXPECT_TRUE(RunUntil([&] { return driver.Done() || !driver.Failure().empty(); }, 90000));
    EXPECT_TRUE(driver.Done()) << driver.Failure();
  }

  uitest::StoreSession session_{LANTERNA_DIST_DIR};
  StoreFrame frame_;
};

// demo-member signs in from the store front: the login frame comes up after its
// loading page (the store front asks for it once it has handed over its
// catalogue), a wrong password shows the page's error and the frame stays, the
// right one closes it, the orders are read and "OnLoginSuccess" shows the
// signed-in state.
TEST_F(AccountEndToEnd, MemberSignsInFromTheStoreFront) {
  CWebFrame* login = nullptr;
  ModalDriver driver(
      {
          {"the login frame", FrameLoaded(AppUrls().loginUrl + "?_=", &login),
           [&] {
             EXPECT_EQ(login->GetOwner(), frame_.GetHWND());
             EXPECT_TRUE(Render(frame_, "StoreFrontSignedOut"));
             EXPECT_EQ(StoreShows("!!document.getElementById('signin')"), "boolean:true");
             ASSERT_TRUE(TypeInto(login->WebView(), "account", "demo-member"));
             ASSERT_TRUE(TypeInto(login->WebView(), "password", "not-the-password"));
             EXPECT_TRUE(ClickElement(login->WebView(), "#submit"));
           }},
          {"the page's error",
           [&] {
             return Show(login->WebView(), "document.getElementById('error').textContent") ==
                    Quoted("账号或密码错误");
           },
           [&] {
             EXPECT_TRUE(login->IsWindow());
             EXPECT_TRUE(session_.Context().client->openid.empty());
             ASSERT_TRUE(TypeInto(login->WebView(), "password", "lantern-demo"));
             EXPECT_TRUE(ClickElement(login->WebView(), "#submit"));
           }},
          {"signed in",
           [&] {
             return CWebFrame::Topmost() == nullptr &&
                    StoreShows("!!document.querySelector('#account .who')") == "boolean:true";
           },
           [&] {
             EXPECT_EQ(StoreShows("WkeGlobal.IsLogined()"), "boolean:true");
             EXPECT_EQ(StoreShows("document.querySelector('#account .vip').textContent"),
                       Quoted("年度会员"));
             EXPECT_TRUE(Render(frame_, "StoreFrontSignedIn"));
           }},
      },
      std::chrono::seconds(80));
  OpenStore("");
  ASSERT_TRUE(RunUntil(StoreFrontUp()));
  Drive(driver);
  EXPECT_EQ(session_.Context().client->openid, kDemoMemberOpenid);
  // The orders were read after signing in.
  EXPECT_EQ(Orders().code, 200u);
  EXPECT_NE(OrderTitled("赛博霓虹 Neon Circuit"), nullptr);
}

// Closing the login frame tells the page through "OnLoginFailed"; the store
// front's sign-in entry opens the frame again.
TEST_F(AccountEndToEnd, ClosingTheLoginFrameCallsOnLoginFailed) {
  CWebFrame* login = nullptr;
  ModalDriver driver({
      {"the login frame", FrameLoaded(AppUrls().loginUrl + "?_=", &login),
       [&] { PressEscape(login); }},
      {"the sign-in entry",
       [&] {
         return CWebFrame::Topmost() == nullptr &&
                StoreShows("!!document.getElementById('signin')") == "boolean:true";
       },
       [&] {
         // Counts the page's calls from now on (the flow reads the callbacks when it starts).
         Show(Store(),
              "(function(){var own=OnLoginFailed;window.failedCalls=0;"
              "SetCallback('OnLoginFailed',function(){window.failedCalls++;own();});})()");
         EXPECT_TRUE(ClickElement(Store(), "#signin"));
       }},
      {"the login frame again", FrameLoaded(AppUrls().loginUrl + "?_=", &login),
       [&] {
         EXPECT_TRUE(ClickElement(login->WebView(), "#account"));
         PressEscape(login);
       }},
      {"the page told", [&] { return StoreShows("window.failedCalls") == "number:1"; },
       [&] {
         EXPECT_EQ(StoreShows("WkeGlobal.IsLogined()"), "boolean:false");
         EXPECT_EQ(StoreShows("!!document.getElementById('signin')"), "boolean:true");
       }},
  });
  OpenStore("");
  ASSERT_TRUE(RunUntil(StoreFrontUp()));
  Drive(driver);
  EXPECT_TRUE(session_.Context().client->openid.empty());
}

// demo-basic buys a game and a membership plan from the store front: the pay
// frame shows the item, pays, closes with 1, the page's callback reads the
// orders again and the new orders are there.
TEST_F(AccountEndToEnd, BasicUserBuysAGameAndAPlan) {
  CWebFrame* pay = nullptr;
  const std::string game = "机甲风暴 Mech Tempest";  // catalogue entry 9
  ModalDriver driver(
      {
          {"the store front", StoreFrontUp(),
           [&] { EXPECT_TRUE(ClickElement(Store(), "[data-id=\"1-9\"]")); }},
          {"the pay frame for the game", FrameLoaded(AppUrls().payUrl + "?_=", &pay),
           [&] {
             EXPECT_EQ(pay->GetOwner(), frame_.GetHWND());
             EXPECT_EQ(Show(pay->WebView(), "document.getElementById('name').textContent"),
                       Quoted(game));
             EXPECT_TRUE(ClickElement(pay->WebView(), "#confirm"));
           }},
          {"the game bought",
           [&] {
             return CWebFrame::Topmost() == nullptr &&
                    StoreShows("document.getElementById('notice').hidden") == "boolean:false";
           },
           [&] {
             const OrderRecord* order = OrderTitled(game);
             ASSERT_NE(order, nullptr);
             EXPECT_EQ(order->status, 1u);
             EXPECT_TRUE(ClickElement(Store(), "[data-id=\"2-1\"]"));  // the month plan
           }},
          {"the pay frame for the plan", FrameLoaded(AppUrls().payUrl + "?_=", &pay),
           [&] {
             EXPECT_EQ(Show(pay->WebView(), "document.getElementById('what').textContent"),
                       Quoted("开通会员"));
             EXPECT_TRUE(ClickElement(pay->WebView(), "#confirm"));
           }},
          {"a member",
           [&] {
             return CWebFrame::Topmost() == nullptr &&
                    StoreShows("document.querySelector('#account .vip').textContent") ==
                        Quoted("月度会员");
           },
           [&] {
             EXPECT_EQ(Orders().vip.status, 1u);
             EXPECT_NE(OrderTitled("月度会员"), nullptr);
           }},
      },
      std::chrono::seconds(80));
  OpenStore(kDemoBasicOpenid);
  Drive(driver);
}

// demo-member pays the unpaid order from the orders page through "PayOrder".
TEST_F(AccountEndToEnd, MemberPaysTheUnpaidOrderFromTheOrdersPage) {
  CWebFrame* payfor = nullptr;
  const std::string row = std::string("tr[data-sn=\"") + kDemoUnpaidOrderSn + "\"]";
  ModalDriver driver(
      {
          {"the store front", StoreFrontUp(),
           [&] { EXPECT_TRUE(ClickElement(Store(), "nav a[href=\"/orders/\"]")); }},
          {"the orders page",
           [&] {
             return StoreShows("!!document.querySelector('" + row + " .pay')") == "boolean:true";
           },
           [&] {
             EXPECT_EQ(StoreShows("document.querySelector('" + row + " .state').textContent"),
                       Quoted("待支付"));
             EXPECT_TRUE(Render(frame_, "OrdersPage"));
             EXPECT_TRUE(ClickElement(Store(), row + " .pay"));
           }},
          {"the pay-for frame", FrameLoaded(AppUrls().payforUrl + "?_=", &payfor),
           [&] {
             EXPECT_EQ(Show(payfor->WebView(), "document.getElementById('name').textContent"),
                       Quoted("赛博霓虹 Neon Circuit"));
             EXPECT_TRUE(ClickElement(payfor->WebView(), "#confirm"));
           }},
          {"the order paid",
           [&] {
             return CWebFrame::Topmost() == nullptr &&
                    StoreShows("(document.querySelector('" + row + " .state')||{}).textContent") ==
                        Quoted("已支付");
           },
           [&] {
             const OrderRecord* order = OrderTitled("赛博霓虹 Neon Circuit");
             ASSERT_NE(order, nullptr);
             EXPECT_EQ(order->status, 1u);
             EXPECT_TRUE(Render(frame_, "OrdersPagePaid"));
           }},
      },
      std::chrono::seconds(80));
  OpenStore(kDemoMemberOpenid);
  Drive(driver);
}

// What "PayCenter" and "PayOrder" hand the page's callback: the membership as it
// was before the pay frame opened (or the order text) and whether the frame
// ended with 1. An order without id gets the order message and false.
TEST_F(AccountEndToEnd, PayCallbacksGetTheMembershipFromBeforeAndTheResult) {
  MemberInfo before;
  before.status = 1;
  before.name = "年度会员";
  before.type = 3;
  before.dltotal = 12;
  before.total = 999;
  before.expire_at = "2027-12-31 23:59:59";
  CWebFrame* pay = nullptr;
  CMessage* message = nullptr;
  ModalDriver driver(
      {
          {"the store front", StoreFrontUp(),
           [&] {
             Orders().vip = before;
             RunScript(
                 Store(),
                 "setTimeout(function(){PayCenter(JSON.stringify({id:1,name:'月度会员',type:2,"
                 "price:19.9}),function(m,ok){window.lastPay=[m,ok];return 5;})},0)");
           }},
          {"the pay frame", FrameLoaded(AppUrls().payUrl + "?_=", &pay),
           [&] { EXPECT_TRUE(ClickElement(pay->WebView(), "#confirm")); }},
          {"the callback", [&] { return StoreShows("window.lastPay") != "undefined"; },
           [&] {
             EXPECT_EQ(StoreShows("window.lastPay[0]"), Quoted(Escaped(WriteMemberInfo(before))));
             EXPECT_EQ(StoreShows("window.lastPay[1]"), "boolean:true");
             RunScript(Store(),
                       "setTimeout(function(){PayOrder('{\"id\":0,\"order_sn\":\"A1\"}',"
                       "function(t,ok){window.lastPayOrder=[t,ok];})},0)");
           }},
          {"the order message", [&] { return (message = CMessage::Topmost()) != nullptr; },
           [&] {
             EXPECT_EQ(WideToUtf8(message->GetText()), kBadOrderMessage);
             message->Close(kMessageConfirmed);
           }},
          {"the order callback", [&] { return StoreShows("window.lastPayOrder") != "undefined"; },
           [&] {
             EXPECT_EQ(StoreShows("window.lastPayOrder[0]"),
                       Quoted(Escaped(R"({"id":0,"order_sn":"A1"})")));
             EXPECT_EQ(StoreShows("window.lastPayOrder[1]"), "boolean:false");
           }},
      },
      std::chrono::seconds(80));
  OpenStore(kDemoMemberOpenid);
  Drive(driver);
}

}  // namespace
}  // namespace lanterna
