// The script bridge with the real web engine, in the main window against the
// demo store serving test pages (testdata/bridge_pages): every property and
// function of "WkeGlobal", "Lanterna" and "Custom" and the main window's bound
// functions with right and wrong arguments, web dialogs opened from pages, and
// the origin lock (other origins and frames get nothing).
#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/app/app_context.h"
#include "client/app/loading_dialog.h"
#include "client/kit/containers.h"
#include "client/kit/control.h"
#include "client/kit/gif_anim.h"
#include "client/platform/testing/main_loop.h"
#include "client/platform/text.h"
#include "client/service/member_info.h"
#include "client/ui/frame_wnd.h"
#include "client/ui/message_dlg.h"
#include "client/ui/testing/store_session.h"
#include "client/web/script_object.h"
#include "client/web/wke_webkit_ui.h"

#include "client/web/testing/lsan_options.h"

namespace lanterna {
namespace {

using lanterna::testing::RunUntil;

class BridgeFrame : public CFrameWnd {
 public:
  std::vector<std::pair<std::string, int>> finished;
  int loginFrames = 0;
  CPaintManagerUI& Pm() { return GetPaintManagerUI(); }

 protected:
  // The login flow's frame is answered at once: closed without signing in.
  int RunLoginFrame() override {
    ++loginFrames;
    return 0;
  }
  void OnLoadingFinish(CWkeWebkitUI*, const wkeWChar* url, wkeLoadingResult result,
                       const wkeWChar*) override {
    finished.push_back({WideToUtf8(url), result});
  }
};

// The test pages from a plain HTTP server on loopback: another origin than the
// store's (scheme and port differ). Serves GET /static/<name>.html, nothing else.
class OtherOriginServer {
 public:
  explicit OtherOriginServer(std::filesystem::path pagesDir) : pages_(std::move(pagesDir)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~OtherOriginServer() {
    shutdown(listener_, SHUT_RDWR);  // ends the accept loop
    if (thread_.joinable())
      thread_.join();
    close(listener_);
  }
  std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  void Serve() {
    for (;;) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0)
        return;
      timeval limit{5, 0};
      setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      std::string request;
      char buffer[2048];
      ssize_t n = 0;
      while (request.find("\r\n\r\n") == std::string::npos &&
             (n = read(client, buffer, sizeof buffer)) > 0 && request.size() < 65536)
        request.append(buffer, static_cast<size_t>(n));
      std::string path = request.substr(0, request.find(' ', 4));
      path = path.rfind("GET ", 0) == 0 ? path.substr(4) : std::string();
      path = path.substr(0, path.find('?'));
      std::string body;
      const bool known = path.rfind("/static/", 0) == 0 && path.find("..") == std::string::npos &&
                         path.ends_with(".html");
      if (known) {
        std::ifstream in(pages_ / path.substr(1), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        body = text.str();
      }
      const std::string answer =
          std::string(body.empty() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
          "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      const ssize_t written = write(client, answer.data(), answer.size());
      static_cast<void>(written);
      close(client);
    }
  }

  std::filesystem::path pages_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

struct Case {
  const char* expression;
  const char* expected;  // as the page's show() describes the value
};

class FrameBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.Started());
    ClientInfo& client = *session_.Context().client;
    client.hardware = "abc";
    client.hwid = "900150983cd24fb0d6963f7d28e17f72";
    client.openid.clear();
    client.advice = "https://127.0.0.1/advice";
    client.aliPay = true;
    client.wechatPay = false;
    client.payment = 2;
    client.buildStamp = 4102444800ULL;  // beyond 32 bits: only a double holds it
    client.channel = "beta";
    session_.Context().newUser = true;
    SetLoadingRunner(&RunLoadingDialog);
    ASSERT_NE(frame_.CreateMainWindow(), 0u) << frame_.GetSkinError();
    ASSERT_NE(frame_.StoreView(), nullptr);
    hwnd_ = frame_.GetHWND();
    // The window first shows the loading page on its way to "/game/" (not among
    // the test pages): the tests load their pages once it has arrived there.
    const std::string game = session_.GameUrl();
    ASSERT_TRUE(RunUntil([&] {
      return !frame_.finished.empty() && frame_.finished.back().first.rfind(game, 0) == 0;
    }));
  }
  void TearDown() override {
    if (IsWindow(hwnd_))
      frame_.DestroyWindow();
    PumpPendingMessages();
    SetLoadingRunner(nullptr);
  }

  std::string Base() { return session_.Store().BaseUrl(); }
  // The same test pages from another origin.
  std::string OtherOrigin() { return other_.Origin(); }

  // Loads an address into the store view and waits until it has loaded.
  void Load(const std::string& url) {
    const size_t before = frame_.finished.size();
    frame_.StoreView()->LoadUrl(Utf8ToWide(url));
    ASSERT_TRUE(RunUntil([&] {
      for (size_t i = before; i < frame_.finished.size(); ++i) {
        if (frame_.finished[i] == std::make_pair(url, 0))
          return true;
      }
      return false;
    })) << url
        << "\n"
        << Finished() << session_.Store().Output();
  }
  std::string Finished() const {
    std::string out;
    for (const auto& [address, result] : frame_.finished)
      out += std::to_string(result) + " " + address + "\n";
    return out;
  }

  // Evaluates a script in the store view's page; its result as text.
  std::string Eval(const std::string& script) {
    CWkeWrapper& engine = *g_wkeWrapper;
    jsExecState es = engine.wkeGlobalExec(frame_.StoreView()->GetWebView());
    const jsValue value = engine.jsEval(es, script.c_str());
    if (!engine.jsIsString(value))
      return "<not a string>";
    return engine.jsToTempString(es, value);
  }
  // show(expression): "undefined", "function", or "<typeof>:<JSON>".
  std::string Show(const std::string& expression) { return Eval("show(" + expression + ")"); }

  void ExpectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases)
      EXPECT_EQ(Show(c.expression), c.expected) << c.expression;
  }

  CControlUI* Control(const char* name) { return frame_.Pm().FindControl(name); }

  uitest::StoreSession session_{LANTERNA_DIST_DIR, LANTERNA_BRIDGE_PAGES_DIR};
  OtherOriginServer other_{LANTERNA_BRIDGE_PAGES_DIR};
  BridgeFrame frame_;
  HWND hwnd_ = 0;
};

TEST_F(FrameBridge, WindowObjectPropertiesAndFunctions) {
  Load(Base() + "/static/bridge.html");
  ExpectCases({
      {"typeof WkeEngine", "string:\"string\""},
      {"WkeEngine.length > 0", "boolean:true"},
      {"typeof WkeGlobal", "string:\"object\""},
      {"WkeGlobal.BuildVersion", "string:\"1.3.0\""},
      {"WkeGlobal.OrderName", "string:\"ruri\""},
      {"WkeGlobal.Verify", "string:\"352441c2\""},
      {"WkeGlobal.Advice", "string:\"https://127.0.0.1/advice\""},
      {"WkeGlobal.AliPay", "boolean:true"},
      {"WkeGlobal.WechatPay", "boolean:false"},
      {"WkeGlobal.Payment", "number:2"},
      {"WkeGlobal.IsNewUser", "boolean:true"},
      {"WkeGlobal.Version", "number:4102444800"},
      {"WkeGlobal.Channel", "string:\"beta\""},
      {"WkeGlobal.Hardware", "string:\"abc\""},
      {"WkeGlobal.Hash", "string:\"900150983cd24fb0d6963f7d28e17f72\""},
      {"WkeGlobal.Token", "string:\"\""},
      // Names are compared exactly; others read undefined.
      {"WkeGlobal.token", "undefined"},
      {"WkeGlobal.Nothing", "undefined"},
      // Functions: a new one at every read.
      {"WkeGlobal.IsLogined", "function"},
      {"WkeGlobal.IsLogined === WkeGlobal.IsLogined", "boolean:false"},
      {"WkeGlobal.IsLogined()", "boolean:false"},
      {"WkeGlobal.IsLogined(1, 2)", "boolean:false"},
      {"WkeGlobal.DragMove()", "boolean:false"},
      {"WkeGlobal.DragMove(1)", "boolean:false"},
      {"WkeGlobal.DragMove({x: 1})", "boolean:false"},
      {"WkeGlobal.DragMove({x: '1', y: 2})", "boolean:false"},
      {"WkeGlobal.DragMove({x: 1, y: 2}, 3)", "boolean:false"},
      {"WkeGlobal.Prompt()", "boolean:false"},
      {"WkeGlobal.Prompt({from: 1})", "boolean:false"},
      {"WkeGlobal.Prompt({from: 1, text: ''})", "boolean:false"},
      {"WkeGlobal.Prompt({from: 3, text: 'q'})", "boolean:false"},
      {"WkeGlobal.Prompt({from: '1', text: 'q'})", "boolean:false"},
      // The web dialog's object is not the main window's.
      {"typeof Custom", "string:\"undefined\""},
  });

  // Values are read at the moment of the read.
  session_.Context().client->openid = "open-7";
  session_.Context().newUser = false;
  ExpectCases({
      {"WkeGlobal.IsLogined()", "boolean:true"},
      {"WkeGlobal.Token", "string:\"open-7\""},
      {"WkeGlobal.IsNewUser", "boolean:false"},
  });

  // DragMove moves the window by whole pixels.
  const UiRect before = frame_.GetWindowRect();
  EXPECT_EQ(Show("WkeGlobal.DragMove({x: 10.7, y: -5})"), "boolean:true");
  RunUntil([&] { return frame_.GetWindowRect().left != before.left; }, 2000);
  const UiRect after = frame_.GetWindowRect();
  EXPECT_EQ(after.left - before.left, 10);
  EXPECT_EQ(after.top - before.top, -5);
  EXPECT_EQ(after.Width(), before.Width());

  // Prompt asks with the client's prompt dialog over the window: 6 is true.
  for (int answer : {kMessageConfirmed, kMessageDismissed}) {
    static int s_answer;
    s_answer = answer;
    g_timeout_add(
        5,
        [](gpointer) -> gboolean {
          CMessage* prompt = CMessage::Topmost();
          if (prompt == nullptr)
            return G_SOURCE_CONTINUE;
          EXPECT_EQ(prompt->GetText(), u"继续吗？");
          prompt->Close(s_answer);
          return G_SOURCE_REMOVE;
        },
        nullptr);
    EXPECT_EQ(Show("WkeGlobal.Prompt({from: 2, text: '继续吗？'})"),
              answer == kMessageConfirmed ? "boolean:true" : "boolean:false");
  }
  EXPECT_TRUE(IsWindowEnabled(hwnd_));
}

TEST_F(FrameBridge, CloseFrameWithoutArgumentsClosesItsWindow) {
  Load(Base() + "/static/bridge.html");
  EXPECT_EQ(Show("WkeGlobal.CloseFrame()"), "boolean:false");
  EXPECT_TRUE(RunUntil([&] { return !IsWindow(hwnd_); }));
}

TEST_F(FrameBridge, StoreObjectPropertiesAndFunctions) {
  Load(Base() + "/static/bridge.html");
  // The login flow reports to these two page callbacks.
  EXPECT_EQ(Show("SetCallback('OnLoginSuccess', record('success'))"), "boolean:true");
  EXPECT_EQ(Show("SetCallback('OnLoginFailed', record('failed'))"), "boolean:true");
  ExpectCases({
      {"typeof Lanterna", "string:\"object\""},
      {"Lanterna.Nothing", "undefined"},
      {"Lanterna.games", "undefined"},
      {"Lanterna.Games", "object:[]"},
      {"Lanterna.Member", "object:[]"},
      {"Lanterna.Orders", "object:[]"},
      {"Lanterna.Advanced",
       "object:{\"status\":0,\"name\":\"\",\"type\":0,\"dltotal\":0,\"total\":0,\"expire_at\":"
       "\"\"}"},
      {"Lanterna.NewWindow", "function"},
      {"Lanterna.SelectTab(100)", "boolean:false"},
      {"Lanterna.SelectTab(-1)", "boolean:false"},
      {"Lanterna.SelectTab('1')", "boolean:false"},
      {"Lanterna.SelectTab()", "boolean:false"},
      {"Lanterna.ChoiceFiles()", "boolean:false"},
      {"Lanterna.ChoiceFiles('')", "boolean:false"},
      {"Lanterna.NetDisk(1)", "boolean:false"},
      {"Lanterna.GetMember()", "boolean:false"},
      {"Lanterna.GetMember(1)", "boolean:false"},
      {"Lanterna.GetOrders('x')", "boolean:false"},
      {"Lanterna.SyncOrders()", "boolean:false"},
      {"Lanterna.SyncOrders('')", "boolean:false"},
      {"Lanterna.SyncOrders(200)", "boolean:false"},
      {"Lanterna.SyncOrders('{\"code\":404}')", "boolean:false"},
      {"Lanterna.SyncProducts('')", "boolean:false"},
      {"Lanterna.SyncProducts('{\"code\":500}')", "boolean:false"},
      // Not JSON: nothing changes, the code held is still 500.
      {"Lanterna.SyncProducts('{not json')", "boolean:false"},
      // Writes: "Order" is the store object's, anything else is not handled.
      {"(Lanterna.Order = 'o-1', 'set')", "string:\"set\""},
  });
  EXPECT_EQ(session_.Context().store.code, 500u);
  // Options only on a first run.
  session_.Context().newUser = false;
  EXPECT_EQ(Show("Lanterna.CheckOption()"), "boolean:false");

  // SelectTab posts only for 0..99 and answers false all the same.
  auto* tabs = dynamic_cast<CTabLayoutUI*>(Control("RightTablayout"));
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(Show("Lanterna.SelectTab(1)"), "boolean:false");
  EXPECT_TRUE(RunUntil([&] { return tabs->GetCurSel() == 1; }, 5000));

  // The catalogue, with nobody signed in: true, and the login flow starts.
  EXPECT_EQ(
      Show("Lanterna.SyncProducts(JSON.stringify({code: 200, data: {"
           "advanced: {status: 1}, vips: [{id: 3, type: 2, name: '月卡', top: '热', desc: 'd',"
           " price: 19.9, original: 30, choice: 1}], items: [{id: 7, name: '星海 Star',"
           " size: '1.2GB', type: 1, price: 9.9, discount: 0.5, original: 19.9, meta: ['a', 'b'],"
           " order: 3, header: 'h', tags: ['t'], group: 'g', icon: 'i', smaill: 's', big: 'b',"
           " desc: 'd', top: 't'}, {id: 8, name: 'n'}]}}))"),
      "boolean:true");
  EXPECT_TRUE(RunUntil([&] { return Show("calls.join(';')") == "string:\"failed()\""; }, 5000));
  ExpectCases({
      {"JSON.stringify(Lanterna.Games[0])",
       "string:\"{\\\"id\\\":7,\\\"name\\\":\\\"星海 "
       "Star\\\",\\\"size\\\":\\\"1.2GB\\\",\\\"type\\\":1,"
       "\\\"price\\\":9.899999618530273,\\\"discount\\\":0.5,\\\"original\\\":19.899999618530273,"
       "\\\"meta\\\":[\\\"a\\\",\\\"b\\\"],\\\"order\\\":3,\\\"header\\\":\\\"h\\\",\\\"tags\\\":["
       "\\\"t\\\"],"
       "\\\"group\\\":\\\"g\\\",\\\"icon\\\":\\\"i\\\",\\\"smaill\\\":\\\"s\\\",\\\"big\\\":"
       "\\\"b\\\","
       "\\\"desc\\\":\\\"d\\\",\\\"top\\\":\\\"t\\\"}\""},
      {"Lanterna.Member",
       "object:[{\"id\":3,\"type\":2,\"name\":\"月卡\",\"top\":\"热\",\"desc\":\"d\","
       "\"price\":19.899999618530273,\"original\":30,\"choice\":1}]"},
      {"Lanterna.Games.length", "number:2"},
      // Two reads: two arrays with the same content.
      {"(function () { var a = Lanterna.Games, b = Lanterna.Games;"
       " return a !== b && JSON.stringify(a) === JSON.stringify(b); })()",
       "boolean:true"},
      {"Lanterna.Games[1].price", "number:0"},
      {"Number.isInteger(Lanterna.Games[0].id)", "boolean:true"},
  });

  // Orders with their files, in record order.
  EXPECT_EQ(Show("Lanterna.SyncOrders(JSON.stringify({code: 200, data: [{id: 5, title: '订单',"
                 " pay_at: 'p', type: 1, order_sn: 'sn', status: 2, payby: 'alipay', price: 1.5,"
                 " create_at: 'c', files: [{file_type: 1, name: 'f', url: 'u', file: 'x',"
                 " actCode: 'k'}]}], vip: {status: 1, name: 'v', type: 2, dltotal: 3, total: 9,"
                 " expire_at: 'e'}}))"),
            "boolean:true");
  ExpectCases({
      {"Lanterna.Orders",
       "object:[{\"id\":5,\"title\":\"订单\",\"pay_at\":\"p\",\"type\":1,\"order_sn\":\"sn\","
       "\"status\":2,\"payby\":\"alipay\",\"price\":1.5,\"create_at\":\"c\",\"files\":[{"
       "\"file_type\":1,\"name\":\"f\",\"url\":\"u\",\"file\":\"x\",\"actCode\":\"k\"}]}]"},
      {"Lanterna.Advanced",
       "object:{\"status\":1,\"name\":\"v\",\"type\":2,\"dltotal\":3,\"total\":9,\"expire_at\":"
       "\"e\"}"},
  });

  // Signed in, the catalogue starts no login.
  session_.Context().client->openid = "open-7";
  EXPECT_EQ(Show("(calls = [], Lanterna.SyncProducts('{\"code\":200}'))"), "boolean:true");
  PumpPendingMessages();
  EXPECT_EQ(Show("calls.length"), "number:0");
}

TEST_F(FrameBridge, MainWindowFunctions) {
  Load(Base() + "/static/bridge.html");
  auto* loading = dynamic_cast<CGifAnimUI*>(Control("Loading"));
  ASSERT_NE(loading, nullptr);
  ASSERT_TRUE(loading->IsPlaying());
  ExpectCases({
      {"SetUI()", "boolean:false"},
      {"SetUI('Title')", "boolean:false"},
      {"SetUI('', [])", "boolean:false"},
      {"SetUI('Title', 'text')", "boolean:false"},
      {"SetUI('Nothing', [])", "boolean:false"},
      {"SetUI('RightTablayout', [])", "boolean:false"},  // a tab layout
      {"SetUI('Loading', [])", "boolean:false"},         // an animation
      {"SetUI('Webkit', [])", "boolean:false"},          // the store view
      {"SetUI('Title', [])", "boolean:true"},
      {"SetUI('Title', [{key: 'text', value: '灯笼'}, 5, {key: ''}, {key: 'text'},"
       " {key: 'text', value: ''}, {key: 1, value: 'x'}])",
       "boolean:true"},
      // Image names go through the resource loader, which keeps to the skin's resources.
      {"SetUI('Title', [{key: 'bkimage', value: '../../../etc/passwd'}])", "boolean:true"},
      {"SetCallback()", "boolean:false"},
      {"SetCallback('', function () {})", "boolean:false"},
      {"SetCallback('OnThing', 1)", "boolean:false"},
      {"SetCallback('OnThing', function () { return 4; })", "boolean:true"},
      {"OnThing()", "number:4"},
      {"PayCenter()", "boolean:false"},
      {"PayCenter('', function () {})", "boolean:false"},
      {"PayCenter('{\"id\":1}', 'f')", "boolean:false"},
      {"PayOrder('{\"id\":1}')", "boolean:false"},
      {"CallNative('name', 'parameter')", "string:\"\""},
      {"CallNative('name')", "undefined"},
  });
  EXPECT_EQ(Control("Title")->GetText(), "灯笼");
  EXPECT_TRUE(loading->IsPlaying());

  // Hiding the animation's bar stops it.
  EXPECT_EQ(Show("SetUI('LoadingBar', [{key: 'visible', value: 'false'}])"), "boolean:true");
  EXPECT_FALSE(Control("LoadingBar")->IsVisible());
  EXPECT_FALSE(loading->IsPlaying());
}

TEST_F(FrameBridge, NewWindowOpensWebDialogs) {
  Load(Base() + "/static/bridge.html");
  Eval(
      "localStorage.clear(); var dlg = function (url, extra) {"
      " var o = {url: location.origin + url, title: 'T', callback: 'OnDialog', width: 320,"
      " height: 200, isDelay: false, isUntitled: false, isMainChild: false};"
      " for (var k in extra) { if (extra[k] === null) delete o[k]; else o[k] = extra[k]; }"
      " return o; }; ''");
  ExpectCases({
      {"Lanterna.NewWindow()", "boolean:false"},
      {"Lanterna.NewWindow(dlg('/static/report.html', {}))", "boolean:false"},
      {"Lanterna.NewWindow(dlg('/static/report.html', {}), 'f')", "boolean:false"},
      // Width 0: refused before anything opens; the callback is not called.
      {"Lanterna.NewWindow(dlg('/static/report.html', {width: 0}), record('zero'))",
       "boolean:false"},
      {"Lanterna.NewWindow(dlg('/static/report.html', {url: ''}), record('nourl'))",
       "boolean:false"},
      {"Lanterna.NewWindow(dlg('/static/report.html', {isDelay: null}), record('nodelay'))",
       "boolean:false"},
      {"calls.length", "number:0"},
      // Without a title the dialog refuses its options: the callback hears false.
      {"Lanterna.NewWindow(dlg('/static/report.html', {title: null}), record('untitled'))",
       "string:\"untitled answered\""},
      {"calls.join(';')", "string:\"untitled(boolean:false)\""},
      {"typeof OnDialog", "string:\"function\""},
      {"localStorage.getItem('report')", "object:null"},
  });

  // isDelay without a background: the address itself, no loading page.
  EXPECT_EQ(Show("Lanterna.NewWindow(dlg('/static/report.html', {isDelay: true}),"
                 " function (done) { return 'closed:' + done; })"),
            "string:\"closed:true\"");
  // The dialog's page wrote its report into the origin's storage, which reaches
  // this page's process a moment later.
  EXPECT_TRUE(RunUntil(
      [&] { return Eval("String(localStorage.getItem('report') !== null)") == "true"; }, 5000));
  EXPECT_EQ(Show("JSON.parse(localStorage.getItem('report')).href"),
            "string:\"" + Base() + "/static/report.html\"");
  const std::string name = Show("JSON.parse(localStorage.getItem('report')).name");
  EXPECT_NE(name.find("\\\"background\\\":\\\"\\\""), std::string::npos) << name;
  EXPECT_NE(name.find("\\\"isDelay\\\":false"), std::string::npos) << name;
  EXPECT_NE(name.find("\\\"title\\\":\\\"T\\\""), std::string::npos) << name;

  // A dialog's page opens another dialog while its own is up.
  EXPECT_EQ(Show("Lanterna.NewWindow(dlg('/static/nested.html', {isUntitled: true}),"
                 " function (done) { return 'outer:' + done; })"),
            "string:\"outer:true\"");
  EXPECT_TRUE(RunUntil(
      [&] { return Eval("String(localStorage.getItem('nested'))") == "inner:true"; }, 5000));
  EXPECT_TRUE(IsWindowEnabled(hwnd_));
}

// A dialog's page asks questions while it is up, over the main window (which its
// own modal run has disabled) and over itself: both are answered, and every owner
// is enabled again afterwards.
TEST_F(FrameBridge, PromptsFromADialogWhileItIsUp) {
  Load(Base() + "/static/bridge.html");
  static std::vector<std::u16string> s_asked;
  s_asked.clear();
  const guint answering = g_timeout_add(
      20,
      [](gpointer) -> gboolean {
        CMessage* prompt = CMessage::Topmost();
        if (prompt != nullptr && prompt->IsWindow()) {
          s_asked.push_back(prompt->GetText());
          prompt->Close(kMessageConfirmed);
        }
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  EXPECT_EQ(Show("Lanterna.NewWindow({url: location.origin + '/static/prompt.html', title: 'T',"
                 " callback: 'OnDialog', width: 300, height: 200, isDelay: false,"
                 " isUntitled: false, isMainChild: true}, function (done) { return done; })"),
            "boolean:true");
  g_source_remove(answering);
  EXPECT_EQ(s_asked, (std::vector<std::u16string>{u"主窗口？", u"对话框？"}));
  PumpPendingMessages();
  EXPECT_TRUE(IsWindowEnabled(hwnd_));
}

TEST_F(FrameBridge, LoadingRunsReportToTheirCallbacks) {
  Load(Base() + "/static/bridge.html");
  const std::string orders = Show("Lanterna.GetOrders(record('orders'))");
  EXPECT_EQ(orders, "string:\"orders answered\"");
  const std::string member = Show("Lanterna.GetMember(record('member'))");
  EXPECT_EQ(member, "string:\"member answered\"");
  const std::string calls = Show("calls.join(';')");
  // Each callback is called once, with the outcome of its service call.
  const bool membershipDone = calls.find("boolean:true)\"") != std::string::npos;
  const std::string text =
      membershipDone ? WriteMemberInfo(session_.Context().orderList.vip) : std::string();
  EXPECT_NE(calls.find("orders(boolean:"), std::string::npos) << calls;
  std::string quoted;
  for (char c : text) {
    if (c == '"')
      quoted += "\\\\\\\"";
    else
      quoted += c;
  }
  EXPECT_NE(calls.find("member(string:\\\"" + quoted), std::string::npos) << calls;
  EXPECT_TRUE(IsWindowEnabled(hwnd_));
}

TEST_F(FrameBridge, DialogClosingTheMainWindowUnderItsOpener) {
  Load(Base() + "/static/bridge.html");
  // The main window goes while its page waits in NewWindow: nothing crashes,
  // the page's callback is not called into a page that has gone.
  Eval(
      "Lanterna.NewWindow({url: location.origin + '/static/close_main.html', title: 'T',"
      " callback: 'OnDialog', width: 200, height: 100, isDelay: false, isUntitled: false,"
      " isMainChild: true}, function () { return 1; }); ''");
  EXPECT_TRUE(RunUntil([&] { return !IsWindow(hwnd_); }, 10000));
}

// The probe page (testdata/bridge_pages/static/probe.html) tries every object
// and bound function and reports what it got; ProbeReport lists the entries
// that were not undefined.
class FrameBridgeProbe : public FrameBridge {
 protected:
  void SetUp() override {
    FrameBridge::SetUp();
    loading_ = dynamic_cast<CGifAnimUI*>(Control("Loading"));
    ASSERT_NE(loading_, nullptr);
    ASSERT_TRUE(loading_->IsPlaying());
    rect_ = frame_.GetWindowRect();
  }
  std::string Probe() { return session_.Store().BaseUrl() + "/static/probe.html"; }
  std::string ProbeReport(const std::string& page, const std::string& variable) {
    Load(page);
    EXPECT_TRUE(RunUntil([&] { return Eval("typeof " + variable) == "string"; }, 10000))
        << variable;
    std::string script =
        "Object.keys(JSON.parse(%)).filter(function (k) {"
        " return k !== 'done' && JSON.parse(%)[k] !== 'undefined'; }).map(function (k) {"
        " return k + '=' + JSON.parse(%)[k]; }).join(',')";
    for (size_t at; (at = script.find('%')) != std::string::npos;)
      script.replace(at, 1, variable);
    return Eval(script);
  }
  // Nothing the probe tried had an effect on the main window.
  void ExpectMainWindowUntouched() {
    PumpPendingMessages();
    EXPECT_TRUE(loading_->IsPlaying());
    EXPECT_TRUE(Control("LoadingBar")->IsVisible());
    EXPECT_EQ(frame_.GetWindowRect().left, rect_.left);
    EXPECT_EQ(dynamic_cast<CTabLayoutUI*>(Control("RightTablayout"))->GetCurSel(), 0);
  }

  CGifAnimUI* loading_ = nullptr;
  UiRect rect_;
};

TEST_F(FrameBridgeProbe, OtherOriginsAndTheirFramesGetNothing) {
  // The store's own page in the main frame reaches everything (the probe works).
  EXPECT_EQ(ProbeReport(Probe(), "window.probe"),
            "own.WkeEngine=string:" + Eval("WkeEngine") +
                ",own.WkeGlobal=object:[object Object],own.Lanterna=object:[object Object],"
                "CallNative=string:,SetUI=boolean:true,SetCallback=boolean:true,"
                "PayOrder=boolean:false,PayCenter=boolean:false");
  EXPECT_EQ(Eval("typeof OnProbe"), "function");
  Control("LoadingBar")->SetVisible(true);
  loading_->PlayGif();

  // A page of another origin in the main frame.
  EXPECT_EQ(ProbeReport(OtherOrigin() + "/static/probe.html", "window.probe"), "");
  EXPECT_EQ(Eval("typeof OnProbe"), "undefined");
  // The store's page in a frame of another origin's page.
  EXPECT_EQ(ProbeReport(OtherOrigin() + "/static/probe_host.html?" + Probe(), "window.probeResult"),
            "");
  ExpectMainWindowUntouched();
}

// The store's page in a frame of the store's own page: neither its own calls nor
// what it reaches of the parent (its objects, the functions the parent kept, the
// parent's bound functions) answer.
TEST_F(FrameBridgeProbe, StoreFrameInsideTheStoresPageGetsNothing) {
  EXPECT_EQ(ProbeReport(Base() + "/static/probe_host.html?" + Probe(), "window.probeResult"), "");
  // It did reach the parent: 5 own objects and functions, 4 bound, 10 through the parent.
  EXPECT_EQ(Eval("String(Object.keys(JSON.parse(window.probeResult)).length)"), "20");
  EXPECT_EQ(Eval("typeof OnProbe"), "undefined");
  ExpectMainWindowUntouched();
}

// The engine owns the records: each read of a function property makes one, and
// they are all finalized once the page has gone.
TEST_F(FrameBridge, EngineFinalizesEveryRecord) {
  Load(Base() + "/static/bridge.html");
  const size_t published = LiveScriptRecords();
  EXPECT_EQ(published, 2u);  // "Lanterna" and "WkeGlobal"
  Show("[WkeGlobal.IsLogined, Lanterna.NewWindow, Lanterna.Games, WkeGlobal.Verify]");
  EXPECT_EQ(LiveScriptRecords(), published + 2);
  // A document that gets no objects replaces the page: nothing of the bridge is left.
  const size_t before = frame_.finished.size();
  g_wkeWrapper->wkeLoadHTMLW(frame_.StoreView()->GetWebView(), u"<p>blank</p>");
  EXPECT_TRUE(RunUntil([&] { return frame_.finished.size() > before; }));
  EXPECT_TRUE(RunUntil([] { return LiveScriptRecords() == 0; }, 10000)) << LiveScriptRecords();
}

}  // namespace
}  // namespace lanterna
