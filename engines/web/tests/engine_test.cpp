// The module through its C interface, with real WebKitGTK under Xvfb: pages
// calling native code (modal loops, nesting, callbacks), globals published at
// document creation, native objects, stale values, failed loads, painting and
// input. Each test keeps its page small; web processes are shared.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/platform/testing/main_loop.h"
#include "engines/web/include/wke_api.h"
#include "engines/web/tests/private_engine.h"

namespace {

namespace fs = std::filesystem;

using lanterna::testing::PrivateEngine;
using lanterna::testing::RunUntil;

std::u16string Wide(const std::string& s) {
  std::u16string out;
  for (unsigned char c : s)
    out.push_back(c);  // the tests' texts are ASCII
  return out;
}

std::string Text(jsExecState es, jsValue v) {
  return jsToTempString(es, v);
}

// State shared with the bound functions (which take only an execution state).
struct Recorder {
  std::vector<std::string> reports;
  int depth = 0;
  int maxDepth = 0;
  int created = 0;
  int finalized = 0;
  int reads = 0;
  jsValue kept = 0;
  wkeCallerInfo caller{};
  std::string callerUrl;
  int getterReads = 0;
  bool getterCallerIsMain = true;
  std::vector<std::string> urls;
  std::vector<int> results;
  jsValue huge = 1;
  std::u16string text;
};
Recorder* g_rec = nullptr;

jsValue Report(jsExecState es) {
  g_rec->reports.push_back(Text(es, jsArg(es, 0)));
  wkeGetCallerInfo(es, &g_rec->caller);
  g_rec->callerUrl = g_rec->caller.url ? g_rec->caller.url : "";
  return jsUndefined();
}

// Runs a modal loop, then reads the page's options and returns its callback's result.
jsValue Modal(jsExecState es) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(
      30,
      [](gpointer l) {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  jsValue options = jsArg(es, 0);
  jsValue callback = jsArg(es, 1);
  if (!jsIsObject(options) || !jsIsFunction(callback))
    return jsFalse();
  std::string name = Text(es, jsGet(es, options, "name"));
  int count = jsToInt(es, jsGet(es, options, "count"));
  jsValue args[2] = {jsString(es, ("hello " + name).c_str()), jsInt(count * 2)};
  return jsCallGlobal(es, callback, args, 2);
}

jsValue Nest(jsExecState es) {
  ++g_rec->depth;
  g_rec->maxDepth = std::max(g_rec->maxDepth, g_rec->depth);
  int n = jsToInt(es, jsArg(es, 0));
  jsValue args[1] = {jsInt(n - 1)};
  jsValue r = jsCallGlobal(es, jsArg(es, 1), args, 1);
  --g_rec->depth;
  return jsInt(jsToInt(es, r) + 1);
}

struct Counter {
  jsNativeDescriptor desc;
  int count;
  int number;  // the how-manieth counter of the test
};

jsValue CounterGet(jsExecState es, jsValue object, const char* name) {
  auto* c = reinterpret_cast<Counter*>(jsGetData(es, object));
  ++g_rec->reads;
  wkeCallerInfo caller{};
  wkeGetCallerInfo(es, &caller);
  ++g_rec->getterReads;
  g_rec->getterCallerIsMain = caller.isMainFrame != 0;
  if (!c || std::string(name) != "Count")
    return jsUndefined();
  return jsInt(++c->count);
}

void CounterFinalize(jsNativeDescriptor* d) {
  ++g_rec->finalized;
  delete reinterpret_cast<Counter*>(d);
}

jsNativeDescriptor* NewCounter() {
  auto* c = new Counter{};
  std::snprintf(c->desc.typeName, sizeof c->desc.typeName, "Object");
  c->desc.propertyGet = CounterGet;
  c->desc.finalize = CounterFinalize;
  c->number = ++g_rec->created;
  return &c->desc;
}

jsValue MakeCounter(jsExecState es) {
  return jsObject(es, NewCounter());
}

jsValue Keep(jsExecState es) {
  g_rec->kept = jsArg(es, 0);
  return jsUndefined();
}

// GLib warnings and criticals of the whole test process, counted, then logged as usual.
std::atomic<int> g_glibWarnings{0};
GLogWriterOutput CountWarnings(GLogLevelFlags level, const GLogField* fields, gsize count,
                               gpointer data) {
  if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL))
    ++g_glibWarnings;
  return g_log_writer_default(level, fields, count, data);
}

void OnUrl(wkeWebView view, void*, const wkeString url) {
  g_rec->urls.push_back(wkeGetString(url));
  jsExecState es = wkeGlobalExec(view);
  jsSetGlobal(es, "Early", jsString(es, "published"));
  jsSetGlobal(es, "Obj", jsObject(es, NewCounter()));
}

void OnFinish(wkeWebView, void*, const wkeString, wkeLoadingResult result, const wkeString) {
  g_rec->results.push_back(result);
}

class EngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool logging = [] {
      g_log_set_writer_func(CountWarnings, nullptr, nullptr);
      return true;
    }();
    (void)logging;
    engine_ = std::make_unique<PrivateEngine>("wke_test");
    jsBindFunction("Report", Report, 1);
    jsBindFunction("Modal", Modal, 2);
    jsBindFunction("Nest", Nest, 2);
    jsBindFunction("MakeCounter", MakeCounter, 0);
    jsBindFunction("Keep", Keep, 1);
  }

  static void TearDownTestSuite() { engine_.reset(); }

  void SetUp() override {
    g_rec = &rec_;
    view_ = wkeCreateWebView();
    ASSERT_NE(view_, nullptr);
    wkeResize(view_, 320, 200);
    wkeOnURLChanged(view_, OnUrl, nullptr);
    wkeOnLoadingFinish(view_, OnFinish, nullptr);
    wkeOnConsoleMessage(
        view_,
        [](wkeWebView, void*, const wkeConsoleMessage* m) {
          printf("console: %s\n", wkeGetString(m->message));
        },
        nullptr);
    dir_ = fs::temp_directory_path() / ("wke_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }

  void TearDown() override {
    wkeDestroyWebView(view_);
    fs::remove_all(dir_);
    g_rec = nullptr;
  }

  void LoadHtml(const std::string& html) {
    std::u16string w = Wide(html);
    wkeLoadHTMLW(view_, w.c_str());
  }

  std::string WriteFile(const std::string& name, const std::string& html) {
    std::ofstream(dir_ / name) << html;
    return "file://" + (dir_ / name).string();
  }

  bool WaitReports(size_t n) {
    return RunUntil([&] { return rec_.reports.size() >= n; });
  }

  static inline std::unique_ptr<PrivateEngine> engine_;
  Recorder rec_;
  wkeWebView view_ = nullptr;
  fs::path dir_;
};

TEST_F(EngineTest, BoundFunctionRunsModalLoopReadsOptionsAndCallsBack) {
  LoadHtml(
      "<script>var r = Modal({name: 'page', count: 21}, function (text, n) { return text + ':' + "
      "n; });"
      "Report(String(r));</script>");
  ASSERT_TRUE(WaitReports(1));
  EXPECT_EQ(rec_.reports[0], "hello page:42");
  EXPECT_TRUE(rec_.caller.isMainFrame);
  EXPECT_EQ(rec_.callerUrl, "about:blank");
}

TEST_F(EngineTest, CallsNestFiveDeep) {
  LoadHtml(
      "<script>function f(n) { return n == 0 ? 0 : Nest(n, f); } Report(String(f(5)));</script>");
  ASSERT_TRUE(WaitReports(1));
  EXPECT_EQ(rec_.reports[0], "5");
  EXPECT_EQ(rec_.maxDepth, 5);
  EXPECT_EQ(rec_.depth, 0);
}

TEST_F(EngineTest, GlobalsPublishedAtDocumentCreationAreSeenByFirstScriptAndGetterRunsOnEveryRead) {
  LoadHtml(
      "<html><head><script>Report(typeof Early + ' ' + Early);"
      "try { Report([Obj.Count, Obj.Count, Obj.Count].join(',')); } catch (e) { Report('E ' + e + "
      "' ' + typeof Obj); }"
      "Report(String(Obj.Missing));</script></head></html>");
  WaitReports(3);
  ASSERT_EQ(rec_.reports.size(), 3u) << (rec_.reports.empty() ? "" : rec_.reports[0]);
  EXPECT_EQ(rec_.reports[0], "string published");
  EXPECT_EQ(rec_.reports[1], "1,2,3");
  EXPECT_EQ(rec_.reports[2], "undefined");
  ASSERT_FALSE(rec_.urls.empty());
  EXPECT_EQ(rec_.urls.back(), "about:blank");
}

TEST_F(EngineTest, FinalizeRunsForCollectedObjectsAndWhenTheDocumentGoes) {
  LoadHtml("<script>for (var i = 0; i < 300; i++) MakeCounter(); Report('made');</script>");
  ASSERT_TRUE(WaitReports(1));
  int made = rec_.created;
  EXPECT_GE(made, 300);
  // The collector is conservative: ask a few times, bounded.
  bool collected = RunUntil(
      [&] {
        jsGC();
        return rec_.finalized > 0;
      },
      10000);
  EXPECT_TRUE(collected);
  std::string next = WriteFile("next.html", "<script>Report('next');</script>");
  std::u16string w = Wide(next);
  wkeLoadW(view_, w.c_str());
  ASSERT_TRUE(WaitReports(2));
  // Every object of the first document is finalized; the new one has its own "Obj".
  EXPECT_EQ(rec_.finalized, rec_.created - 1);
}

TEST_F(EngineTest, StaleValueAfterNavigationFailsCleanly) {
  LoadHtml("<script>Keep({x: 1, s: 'text\\u4e2d', a: [5, 6, 7]}); Report('kept');</script>");
  ASSERT_TRUE(WaitReports(1));
  jsExecState es = wkeGlobalExec(view_);
  jsValue kept = rec_.kept;
  ASSERT_TRUE(jsIsObject(kept));
  EXPECT_EQ(jsToInt(es, jsGet(es, kept, "x")), 1);
  jsValue s = jsGet(es, kept, "s");
  EXPECT_EQ(jsGetLength(es, s), 5) << "UTF-16 units";
  EXPECT_EQ(std::u16string(jsToTempStringW(es, s)), u"text\u4e2d");
  jsValue a = jsGet(es, kept, "a");
  EXPECT_TRUE(jsIsArray(a));
  EXPECT_EQ(jsGetLength(es, a), 3);
  EXPECT_EQ(jsToInt(es, jsGetAt(es, a, 2)), 7);
  jsSetAt(es, a, 3, jsString(es, "x"));
  EXPECT_EQ(jsGetLength(es, a), 4);
  std::string next = WriteFile("stale.html", "<script>Report('second');</script>");
  std::u16string w = Wide(next);
  wkeLoadW(view_, w.c_str());
  ASSERT_TRUE(WaitReports(2));
  EXPECT_TRUE(jsIsUndefined(jsGet(es, kept, "x")));
  EXPECT_EQ(jsGetData(es, kept), nullptr);
  EXPECT_STREQ(jsToTempString(es, kept), "");
  jsSet(es, kept, "x", jsInt(2));  // nothing happens
  EXPECT_TRUE(jsIsUndefined(jsCallGlobal(es, kept, nullptr, 0)));
  EXPECT_EQ(rec_.callerUrl, next);
}

TEST_F(EngineTest, FailedLoadReportsOneAndSuccessZero) {
  // A loopback port nobody listens on: the connection is refused.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  close(s);
  std::u16string bad =
      Wide("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/nothing");
  wkeLoadW(view_, bad.c_str());
  ASSERT_TRUE(RunUntil([&] { return !rec_.results.empty(); }));
  EXPECT_EQ(rec_.results.back(), WKE_LOADING_FAILED);
  EXPECT_TRUE(wkeIsLoadingFailed(view_));
  rec_.results.clear();
  LoadHtml("<p>fine</p>");
  ASSERT_TRUE(RunUntil([&] { return !rec_.results.empty(); }));
  EXPECT_EQ(rec_.results.back(), WKE_LOADING_SUCCEEDED);
}

TEST_F(EngineTest, PaintsNewFramesOnlyAndForwardsInput) {
  LoadHtml(
      "<body style='margin:0;background:#ff0000'>"
      "<button id=b style='position:absolute;left:0;top:0;width:100px;height:50px'"
      " onclick=\"Report('click')\">x</button>"
      "<input id=i style='position:absolute;left:0;top:100px' oninput=\"if (this.value == 'ab') "
      "Report(this.value)\">"
      "<script>Report('ready')</script></body>");
  ASSERT_TRUE(WaitReports(1));
  std::vector<uint32_t> pixels(320 * 200, 0);
  ASSERT_TRUE(RunUntil([&] {
    wkePaint2(view_, pixels.data(), 0);
    return pixels[200 * 160 + 300] == 0xFFFF0000u;  // BGRA little-endian red, opaque
  }));
  wkePaint2(view_, pixels.data(), 0);
  EXPECT_FALSE(wkePaint2(view_, pixels.data(), 0)) << "no new frame, nothing copied";

  wkeSetFocus(view_);
  wkeFireMouseEvent(view_, 0x0200, 20, 20, 0);
  wkeFireMouseEvent(view_, 0x0201, 20, 20, 0x01);
  wkeFireMouseEvent(view_, 0x0202, 20, 20, 0);
  ASSERT_TRUE(WaitReports(2));
  EXPECT_EQ(rec_.reports[1], "click");

  wkeFireMouseEvent(view_, 0x0201, 10, 110, 0x01);
  wkeFireMouseEvent(view_, 0x0202, 10, 110, 0);
  jsExecState es = wkeGlobalExec(view_);
  ASSERT_TRUE(RunUntil([&] {
    return std::string(jsToTempString(es, jsEval(es, "document.activeElement.id"))) == "i";
  }));
  wkeFireKeyPressEvent(view_, 'a', 0, 0);
  wkeFireKeyPressEvent(view_, 'b', 0, 0);
  ASSERT_TRUE(WaitReports(3));
  EXPECT_EQ(rec_.reports[2], "ab");
}

// After a copy, a change in one part of the page is copied alone: the rest of
// the caller's buffer keeps what it holds. A view marked dirty is copied whole.
TEST_F(EngineTest, CopiesOnlyWhatThePageChanged) {
  LoadHtml(
      "<body style='margin:0;background:#ff0000;overflow:hidden'>"
      "<div id=d style='position:absolute;left:0;top:0;width:20px;height:20px;"
      "background:#ff0000'></div><script>Report('ready')</script></body>");
  ASSERT_TRUE(WaitReports(1));
  std::vector<uint32_t> pixels(320 * 200, 0);
  const size_t inside = 10 * 320 + 10, far = 180 * 320 + 300;
  ASSERT_TRUE(RunUntil([&] {
    wkePaint2(view_, pixels.data(), 0);
    return pixels[far] == 0xFFFF0000u && pixels[inside] == 0xFFFF0000u;
  }));
  ASSERT_TRUE(RunUntil([&] { return !wkePaint2(view_, pixels.data(), 0); }));

  const uint32_t marker = 0xFF123456u;
  pixels[far] = marker;
  jsExecState es = wkeGlobalExec(view_);
  jsEval(es, "document.getElementById('d').style.background = '#0000ff'");
  ASSERT_TRUE(RunUntil([&] {
    wkePaint2(view_, pixels.data(), 0);
    return pixels[inside] == 0xFF0000FFu;
  }));
  EXPECT_EQ(pixels[far], marker) << "an area the page did not change was copied again";

  wkeSetDirty(view_, 1);
  EXPECT_TRUE(wkePaint2(view_, pixels.data(), 0));
  EXPECT_EQ(pixels[far], 0xFFFF0000u);
  EXPECT_EQ(pixels[inside], 0xFF0000FFu);
}

// Every kind of input the control forwards, into a windowless view: the page
// gets it, and neither GTK nor GDK complain about the offscreen window.
TEST_F(EngineTest, InputReachesThePageWithoutGLibWarnings) {
  LoadHtml(
      "<body style='margin:0'><input id=i style='position:absolute;left:0;top:0;width:200px'"
      " onfocus=\"Report('focus')\"><div style='height:3000px'></div>"
      "<script>Report('ready')</script></body>");
  ASSERT_TRUE(WaitReports(1));
  const int before = g_glibWarnings;
  wkeSetFocus(view_);
  for (int x = 5; x < 300; x += 20)
    wkeFireMouseEvent(view_, 0x0200, x, 8 + x / 4, 0);
  wkeFireMouseEvent(view_, 0x0201, 10, 8, 0x01);
  wkeFireMouseEvent(view_, 0x0202, 10, 8, 0);
  ASSERT_TRUE(WaitReports(2));
  EXPECT_EQ(rec_.reports[1], "focus");
  wkeFireKeyPressEvent(view_, 'x', 0, 0);
  wkeFireKeyDownEvent(view_, 0x25, 0, 0);
  wkeFireKeyUpEvent(view_, 0x25, 0, 0);
  wkeFireMouseWheelEvent(view_, 100, 100, -120, 0);
  jsExecState es = wkeGlobalExec(view_);
  EXPECT_TRUE(RunUntil([&] { return jsToInt(es, jsEval(es, "window.scrollY")) > 0; }));
  EXPECT_STREQ(jsToTempString(es, jsEval(es, "document.getElementById('i').value")), "x");
  EXPECT_TRUE(jsToBoolean(es, jsEval(es, "document.hasFocus()")));
  wkeKillFocus(view_);
  EXPECT_EQ(g_glibWarnings, before);
}

jsValue Echo(jsExecState es) {
  return jsArg(es, 0);
}

TEST_F(EngineTest, CallsCrossingEachOtherKeepTheirAnswers) {
  jsBindFunction("Echo", Echo, 1);
  // The page calls the host in a loop while the host keeps calling into the page
  // from its idle time, so requests cross on the channel.
  LoadHtml(
      "<script>var n = 0; window.step = 0;"
      "function run() { for (var i = 0; i < 200; i++) { if (Echo(n) !== n) { Report('bad echo'); "
      "return; } n++; }"
      " window.step = n; if (n < 4000) setTimeout(run, 0); else Report('done ' + n); }"
      "setTimeout(run, 0);</script>");
  jsExecState es = wkeGlobalExec(view_);
  int bad = 0, calls = 0;
  ASSERT_TRUE(RunUntil([&] {
    jsValue v = jsGetGlobal(es, "step");
    if (!jsIsNumber(v) && !jsIsUndefined(v))
      ++bad;
    ++calls;
    return !rec_.reports.empty();
  }));
  EXPECT_EQ(rec_.reports[0], "done 4000");
  EXPECT_EQ(bad, 0);
  EXPECT_GT(calls, 10);
}

// A call of the page queues host work (as a posted message would) that reads a
// page function and calls it; the work runs before the host has seen the page's
// next request, so it reaches the page while the page runs on or waits in a
// call of its own.
jsValue QueueRead(jsExecState es) {
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer view) -> gboolean {
        jsExecState g = wkeGlobalExec(static_cast<wkeWebView>(view));
        const jsValue viaObject = jsGet(g, jsGlobalObject(g), "OnDone");
        const jsValue direct = jsGetGlobal(g, "OnDone");
        g_rec->reports.push_back(jsIsFunction(viaObject) && jsIsFunction(direct) ? "read functions"
                                                                                 : "read other");
        jsValue args[1] = {jsInt(1)};
        jsCallGlobal(g, viaObject, args, 1);
        args[0] = jsInt(2);
        jsCallGlobal(g, direct, args, 1);
        return G_SOURCE_REMOVE;
      },
      jsGetWebView(es), nullptr);
  return jsUndefined();
}

class QueuedHostWork : public EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(QueuedHostWork, ReadsThePageFunctionAndCallsIt) {
  jsBindFunction("QueueRead", QueueRead, 0);
  LoadHtml(std::string("<script>function OnDone(n) { Report('called ' + n); }"
                       "function Busy() { var t = Date.now(); while (Date.now() - t < 200) {} }"
                       "QueueRead(); ") +
           GetParam() + "</script>");
  const auto has = [&](const char* text) {
    return std::count(rec_.reports.begin(), rec_.reports.end(), text) == 1;
  };
  ASSERT_TRUE(RunUntil([&] { return has("called 2") || has("read other"); }));
  EXPECT_TRUE(has("read functions"));
  EXPECT_TRUE(has("called 1"));
  EXPECT_TRUE(has("called 2"));
}

INSTANTIATE_TEST_SUITE_P(
    PageGoesOn, QueuedHostWork,
    ::testing::Values("Report('next');",                         // waits in its next call
                      "Report('a'); Report('b'); Report('c');",  // several calls in a row
                      "Busy(); Report('next');",                 // runs, then calls
                      "Busy();",                                 // runs, then yields
                      "setTimeout(function () { Report('later'); }, 0);"));

wkeWebView KeepInSameView(wkeWebView view, void*, const wkeNewViewInfo* info) {
  g_rec->reports.push_back(std::string("new view ") + wkeGetString(info->url));
  return view;
}

TEST_F(EngineTest, NewWindowRequestCanStayInTheSameViewAndDocumentReadyIsReported) {
  static int ready = 0;
  ready = 0;
  wkeOnCreateView(view_, KeepInSameView, nullptr);
  wkeOnDocumentReady(
      view_,
      [](wkeWebView, void*, const wkeDocumentReadyInfo* info) {
        if (info->isMainFrame)
          ++ready;
      },
      nullptr);
  std::string target = WriteFile("target.html", "<script>Report('target')</script>");
  std::string opener =
      WriteFile("opener.html",
                "<a href='target.html' target='_blank' style='display:block;width:100px;"
                "height:100px'>x</a><script>Report('ready')</script>");
  std::u16string w = Wide(opener);
  wkeLoadW(view_, w.c_str());
  ASSERT_TRUE(WaitReports(1));
  ASSERT_TRUE(RunUntil([&] { return wkeIsDocumentReady(view_) != 0; }));
  EXPECT_EQ(ready, 1);
  wkeFireMouseEvent(view_, 0x0201, 20, 20, 0x01);
  wkeFireMouseEvent(view_, 0x0202, 20, 20, 0);
  ASSERT_TRUE(WaitReports(3));
  EXPECT_EQ(rec_.reports[1], "new view " + target);
  EXPECT_EQ(rec_.reports[2], "target");
  EXPECT_EQ(rec_.urls.back(), target);
}

TEST_F(EngineTest, AlertReachesTheHostWhichCannotCallIntoThePageMeanwhile) {
  wkeOnAlertBox(
      view_,
      [](wkeWebView view, void*, const wkeString msg) {
        jsExecState es = wkeGlobalExec(view);
        // The page is waiting for its alert: this answers at once, with nothing.
        bool empty = jsIsUndefined(jsGetGlobal(es, "document"));
        g_rec->reports.push_back(std::string("alert ") + wkeGetString(msg) +
                                 (empty ? " empty" : " value"));
      },
      nullptr);
  LoadHtml("<script>alert('hi'); Report('after');</script>");
  ASSERT_TRUE(WaitReports(2));
  EXPECT_EQ(rec_.reports[0], "alert hi empty");
  EXPECT_EQ(rec_.reports[1], "after");
}

TEST_F(EngineTest, CallerInfoTellsSubframesApart) {
  LoadHtml("<iframe srcdoc=\"<script>Report('inner')</script>\"></iframe>");
  ASSERT_TRUE(WaitReports(1));
  EXPECT_EQ(rec_.reports[0], "inner");
  EXPECT_FALSE(rec_.caller.isMainFrame);
}

// The calling frame, not the frame a function or object belongs to: frames of
// one origin call each other's functions.
TEST_F(EngineTest, CallerInfoNamesTheCallingFrame) {
  WriteFile("main.js", "Report('main script');");
  WriteFile("sub.js", "var o = MakeCounter(); Report('sub script ' + o.Count);");
  WriteFile("sub.html", "<script src='sub.js'></script>");
  struct Case {
    const char* what;
    std::string html;
    std::string report;
    bool mainFrame;
  };
  const Case cases[] = {
      {"a sub-frame calls its parent's function",
       "<iframe srcdoc=\"<script>parent.Report('up')</script>\"></iframe>", "up", false},
      {"the main frame calls a sub-frame's function",
       "<iframe srcdoc='<p>x' onload=\"frames[0].Report('down')\"></iframe>", "down", true},
      {"the main frame's script file calls", "<script src='main.js'></script>", "main script",
       true},
      // The object is made in the sub-frame: its getter reports the sub-frame too.
      {"a sub-frame's script file calls and reads its own object",
       "<iframe src='sub.html'></iframe>", "sub script 1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rec_.reports.clear();
    rec_.getterReads = 0;
    std::u16string url = Wide(WriteFile("caller.html", c.html));
    wkeLoadW(view_, url.c_str());
    ASSERT_TRUE(WaitReports(1));
    EXPECT_EQ(rec_.reports[0], c.report);
    EXPECT_EQ(rec_.caller.isMainFrame != 0, c.mainFrame);
    if (rec_.getterReads > 0) {
      EXPECT_EQ(rec_.getterCallerIsMain, c.mainFrame);
    }
  }
  EXPECT_GT(rec_.getterReads, 0);
}

// A frame's old documents are let go when it gets a new one: each reload of a
// sub-frame leaves its previous document collectable.
TEST_F(EngineTest, SubFrameDocumentsGoWhenTheFrameGetsANewOne) {
  LoadHtml(
      "<iframe id=f></iframe><script>"
      "var gone = 0, n = 0, f = document.getElementById('f');"
      "var registry = new FinalizationRegistry(function () { gone++; });"
      "f.onload = function () {"
      "  registry.register(f.contentDocument, n);"
      "  if (++n < 12) f.srcdoc = '<script>var big = new Array(100000).fill(' + n + ')</scr' +"
      "    'ipt>'; else Report('done');"
      "};"
      "f.srcdoc = '<script>var big = new Array(100000).fill(0)</scr' + 'ipt>';"
      "</script>");
  ASSERT_TRUE(WaitReports(1));
  jsExecState es = wkeGlobalExec(view_);
  // Eleven old documents; the collector is conservative, so most (not all) must go.
  EXPECT_TRUE(RunUntil(
      [&] {
        jsGC();
        return jsToInt(es, jsGetGlobal(es, "gone")) >= 9;
      },
      15000))
      << jsToInt(es, jsGetGlobal(es, "gone")) << " of 11 old documents collected";
}

jsValue DestroyOwnView(jsExecState es) {
  wkeDestroyWebView(jsGetWebView(es));
  return jsUndefined();
}

// The page destroys its own view while the host waits for an answer from it:
// the host's call ends with the zero value and the view goes after it, every
// native object finalized once.
TEST_F(EngineTest, PageDestroyingItsViewDuringAHostCallEndsTheCallCleanly) {
  jsBindFunction("DestroyOwnView", DestroyOwnView, 0);
  LoadHtml(
      "<script>setTimeout(function () { Report('busy'); var t = Date.now();"
      " while (Date.now() - t < 500) {} DestroyOwnView(); }, 0);</script>");
  ASSERT_TRUE(WaitReports(1));
  // The page reads this request only once it is inside DestroyOwnView.
  jsValue made = jsObject(wkeGlobalExec(view_), NewCounter());
  EXPECT_EQ(made, 0u);
  EXPECT_EQ(rec_.finalized, rec_.created);
  view_ = nullptr;  // gone
}

// A page that never answers: the host's call fails after a bound instead of
// freezing the client, and the page ends as a failed load. That holds as well
// while the main loop never goes idle (work that outlasts its period, as
// repaints do on a loaded machine).
class SpinningPage : public EngineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SpinningPage, HostCallFailsAndThePageFails) {
  LoadHtml(
      "<script>onload = function () { setTimeout(function () { Report('spin'); for (;;) {} }, 0); "
      "};</script>");
  ASSERT_TRUE(WaitReports(1));
  ASSERT_TRUE(RunUntil([&] { return wkeIsLoadingCompleted(view_) != 0; }));
  rec_.results.clear();
  const guint busy = GetParam() ? g_timeout_add_full(
                                      GDK_PRIORITY_REDRAW, 20,
                                      [](gpointer) -> gboolean {
                                        g_usleep(25000);
                                        return G_SOURCE_CONTINUE;
                                      },
                                      nullptr, nullptr)
                                : 0;
  jsExecState es = wkeGlobalExec(view_);
  EXPECT_TRUE(jsIsUndefined(jsEval(es, "1 + 1")));
  const bool ended = RunUntil([&] { return !rec_.results.empty(); });
  if (busy != 0)
    g_source_remove(busy);
  ASSERT_TRUE(ended);
  EXPECT_EQ(rec_.results.back(), WKE_LOADING_FAILED);
  EXPECT_TRUE(jsIsUndefined(jsEval(es, "2")));
}

INSTANTIATE_TEST_SUITE_P(Loop, SpinningPage, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "NeverIdle" : "Quiet");
                         });

jsValue Which(jsExecState es) {
  auto* c = reinterpret_cast<Counter*>(jsGetData(es, jsArg(es, 0)));
  return jsInt(c ? c->number : 0);
}

// A page that replaces WeakMap.prototype.get/set neither sees the objects'
// numbers nor steers which native object a page object is.
TEST_F(EngineTest, ReplacedWeakMapMethodsCannotSteerNativeObjects) {
  jsBindFunction("Which", Which, 1);
  LoadHtml(
      "<script>var ids = [], set = WeakMap.prototype.set;"
      "WeakMap.prototype.set = function (k, v) { ids.push(v); return set.call(this, k, v); };"
      "WeakMap.prototype.get = function () { return ids[ids.length - 1]; };"
      "var a = MakeCounter(), b = MakeCounter();"
      "Report([Which({}), Which(a), Which(b), ids.length].join(' '));</script>");
  ASSERT_TRUE(WaitReports(1));
  EXPECT_EQ(rec_.reports[0],
            "0 " + std::to_string(rec_.created - 1) + " " + std::to_string(rec_.created) + " 0");
}

jsValue TakeText(jsExecState es) {
  jsValue v = jsArg(es, 0);
  const int length = jsGetLength(es, v);
  g_rec->text.assign(jsToTempStringW(es, v), static_cast<size_t>(std::max(length, 0)));
  return v;  // back to the page
}

// A NUL character is part of a page's text: strings cross whole, both ways.
TEST_F(EngineTest, StringsWithNulCharactersCrossWhole) {
  jsBindFunction("TakeText", TakeText, 1);
  LoadHtml(
      "<script>var s = 'a\\u0000b\\u4e2d\\u0000'; var back = TakeText(s);"
      "Report(String(back === s) + ' ' + back.length);</script>");
  ASSERT_TRUE(WaitReports(1));
  const std::u16string whole(u"a\0b\u4e2d\0", 5);
  EXPECT_EQ(rec_.reports[0], "true 5");
  EXPECT_EQ(rec_.text, whole);
  jsExecState es = wkeGlobalExec(view_);
  for (jsValue v : {jsGetGlobal(es, "s"), jsGetAt(es, jsEval(es, "[s]"), 0)}) {
    EXPECT_EQ(jsGetLength(es, v), 5);
    EXPECT_EQ(std::u16string(jsToTempStringW(es, v), 5), whole);
  }
  EXPECT_EQ(jsToInt(es, jsEval(es, "s.length")), 5);
}

jsValue Huge(jsExecState es) {
  std::string text(65u << 20, 'x');  // longer than a frame of the bridge may be
  g_rec->huge = jsString(es, text.c_str());
  return jsUndefined();
}

// A frame the page cannot read breaks the page's channel: the page closes its
// end at once, so the host's call fails at once (it does not wait for a page
// that stopped reading) and the page lives on.
TEST_F(EngineTest, ChannelThePageCannotReadIsClosedAndThePageLivesOn) {
  jsBindFunction("Huge", Huge, 0);
  wkeOnTitleChanged(
      view_,
      [](wkeWebView, void*, const wkeString title) {
        g_rec->reports.push_back(std::string("title ") + wkeGetString(title));
      },
      nullptr);
  LoadHtml("<script>Huge(); document.title = 'after';</script>");
  ASSERT_TRUE(RunUntil([&] {
    return std::find(rec_.reports.begin(), rec_.reports.end(), "title after") != rec_.reports.end();
  }));
  EXPECT_EQ(rec_.huge, 0u);
  // Nothing else comes of it: the next page loads and the first one never failed.
  rec_.results.clear();
  LoadHtml("<p>next</p>");
  ASSERT_TRUE(RunUntil([&] { return !rec_.results.empty(); }));
  EXPECT_EQ(rec_.results, std::vector<int>{WKE_LOADING_SUCCEEDED});
}

TEST(EngineViews, DestroyingAGoneViewIsHarmless) {
  wkeWebView view = wkeCreateWebView();
  ASSERT_NE(view, nullptr);
  wkeDestroyWebView(view);
  wkeDestroyWebView(view);  // twice
  wkeWebView other = wkeCreateWebView();
  wkeFinalize();
  wkeDestroyWebView(other);  // after the engine let it go
}

TEST(EngineValues, PrimitivesNeedNoPage) {
  EXPECT_TRUE(jsIsUndefined(jsUndefined()));
  EXPECT_EQ(jsUndefined(), 0u);
  EXPECT_TRUE(jsIsNull(jsNull()));
  EXPECT_TRUE(jsIsTrue(jsTrue()));
  EXPECT_TRUE(jsIsFalse(jsBoolean(0)));
  EXPECT_EQ(jsToInt(nullptr, jsInt(-7)), -7);
  EXPECT_EQ(jsToDouble(nullptr, jsDouble(0.1)), 0.1);
  EXPECT_EQ(jsToDouble(nullptr, jsDouble(1e300)), 1e300);
  EXPECT_EQ(jsToFloat(nullptr, jsFloat(2.5f)), 2.5f);
  EXPECT_TRUE(jsIsNumber(jsDouble(3.0)));
  EXPECT_STREQ(jsToTempString(nullptr, jsInt(42)), "42");
  EXPECT_STREQ(jsToTempString(nullptr, jsDouble(0.5)), "0.5");
  EXPECT_STREQ(jsToTempString(nullptr, jsTrue()), "true");
  EXPECT_EQ(jsToInt(nullptr, jsDouble(4294967297.0)), 1);
  EXPECT_FALSE(jsToBoolean(nullptr, jsInt(0)));
  EXPECT_TRUE(jsToBoolean(nullptr, jsDouble(0.25)));
  EXPECT_FALSE(jsToBoolean(nullptr, jsDouble(std::nan(""))));
  EXPECT_FALSE(jsToBoolean(nullptr, jsDouble(-0.0)));
  // Without a page every operation answers the zero value.
  EXPECT_EQ(jsString(nullptr, "x"), 0u);
  EXPECT_EQ(jsGet(nullptr, jsInt(1), "x"), 0u);
  EXPECT_EQ(jsGetWebView(nullptr), nullptr);
}

}  // namespace
