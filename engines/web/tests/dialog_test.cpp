// A page's alert, confirm and prompt, with real WebKitGTK under Xvfb. Made
// while the page answers a host call (the host calling a page function, as the
// client calls the page's callbacks), they reach the view's handlers over the
// script bridge and the host call returns the function's result; a failed call
// (the host's bound for a silent page) would return undefined instead. Made by
// the page's own code, they go through WebKit's dialog request as before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/platform/testing/main_loop.h"
#include "engines/web/include/wke_api.h"
#include "engines/web/tests/private_engine.h"

namespace {

namespace fs = std::filesystem;

using lanterna::testing::RunUntil;

// What the handlers saw and how they answer.
struct Dialogs {
  std::vector<std::string> reports;  // from the page
  std::vector<std::string> shown;    // "alert <text>", "confirm <text>", "prompt <text>|<default>"
  bool pageAnswered = false;  // a call into the page made from the last handler got its answer
  jsValue handlerValue = 0;   // what that call answered
  bool confirmAnswer = false;
  std::optional<std::string> promptAnswer;  // none: the prompt is refused
};
Dialogs* g_dialogs = nullptr;

// Calls into the page from a handler: the page answers while its dialog waits
// on the bridge, and answers nothing while it waits inside WebKit.
void NoteWhetherThePageAnswers(wkeWebView view) {
  jsExecState es = wkeGlobalExec(view);
  g_dialogs->handlerValue = jsGetGlobal(es, "document");
  g_dialogs->pageAnswered = jsIsObject(g_dialogs->handlerValue) != 0;
}

void OnAlert(wkeWebView view, void*, const wkeString msg) {
  g_dialogs->shown.push_back(std::string("alert ") + wkeGetString(msg));
  NoteWhetherThePageAnswers(view);
}

wkeBool OnConfirm(wkeWebView view, void*, const wkeString msg) {
  g_dialogs->shown.push_back(std::string("confirm ") + wkeGetString(msg));
  NoteWhetherThePageAnswers(view);
  return g_dialogs->confirmAnswer ? 1 : 0;
}

wkeBool OnPrompt(wkeWebView view, void*, const wkeString msg, const wkeString def,
                 wkeString result) {
  g_dialogs->shown.push_back(std::string("prompt ") + wkeGetString(msg) + "|" + wkeGetString(def));
  NoteWhetherThePageAnswers(view);
  if (!g_dialogs->promptAnswer)
    return 0;
  wkeSetString(result, g_dialogs->promptAnswer->c_str(), g_dialogs->promptAnswer->size());
  return 1;
}

jsValue Report(jsExecState es) {
  g_dialogs->reports.push_back(jsToTempString(es, jsArg(es, 0)));
  return jsUndefined();
}

// A bound function that calls the page function it is given (as the client
// calls a callback the page passed it).
jsValue CallBack(jsExecState es) {
  jsValue args[1] = {jsString(es, "from host")};
  return jsCallGlobal(es, jsArg(es, 0), args, 1);
}

// The page's functions the tests call as the host.
constexpr char kPage[] =
    "<script>"
    "var Data = {x: 5};"
    "function OnLoginSuccess(user) { alert('signed in ' + user); return 'done ' + user; }"
    "function Ask(question) { return confirm(question); }"
    "function AskName(question, def) { return prompt(question, def); }"
    "function Bare() { alert(); return [confirm(), prompt()]; }"
    "Report('ready');"
    "</script>";

class DialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine_ = std::make_unique<lanterna::testing::PrivateEngine>("wke_dialog");
    jsBindFunction("Report", Report, 1);
    jsBindFunction("CallBack", CallBack, 1);
  }

  static void TearDownTestSuite() { engine_.reset(); }

  static inline std::unique_ptr<lanterna::testing::PrivateEngine> engine_;

  void SetUp() override {
    g_dialogs = &dialogs_;
    view_ = wkeCreateWebView();
    ASSERT_NE(view_, nullptr);
    wkeResize(view_, 320, 200);
    wkeOnLoadingFinish(
        view_,
        [](wkeWebView, void*, const wkeString, wkeLoadingResult result, const wkeString) {
          if (result == WKE_LOADING_FAILED)
            g_dialogs->reports.push_back("load failed");
        },
        nullptr);
  }

  void TearDown() override {
    wkeDestroyWebView(view_);
    g_dialogs = nullptr;
  }

  void SetHandlers() {
    wkeOnAlertBox(view_, OnAlert, nullptr);
    wkeOnConfirmBox(view_, OnConfirm, nullptr);
    wkeOnPromptBox(view_, OnPrompt, nullptr);
  }

  // Loads `html` and waits for its first report.
  void Load(const char* html) {
    wkeLoadHTML(view_, html);
    ASSERT_TRUE(RunUntil([&] { return !dialogs_.reports.empty(); }));
    ASSERT_EQ(dialogs_.reports[0], "ready");
  }

  // Calls the page's global function `name` as the host does.
  jsValue CallPage(const char* name, std::vector<std::string> texts) {
    jsExecState es = wkeGlobalExec(view_);
    std::vector<jsValue> args;
    for (const std::string& t : texts)
      args.push_back(jsString(es, t.c_str()));
    return jsCallGlobal(es, jsGetGlobal(es, name), args.data(), static_cast<int>(args.size()));
  }

  std::string TextOf(jsValue v) { return jsToTempString(wkeGlobalExec(view_), v); }

  Dialogs dialogs_;
  wkeWebView view_ = nullptr;
};

TEST_F(DialogTest, AlertInAFunctionTheHostCallsReachesTheHandlerAndTheCallReturns) {
  SetHandlers();
  ASSERT_NO_FATAL_FAILURE(Load(kPage));
  jsExecState es = wkeGlobalExec(view_);
  const jsValue data = jsGetGlobal(es, "Data");  // held by the host across the call
  const jsValue result = CallPage("OnLoginSuccess", {"bob"});
  ASSERT_TRUE(jsIsString(result)) << "the host call failed";
  EXPECT_EQ(TextOf(result), "done bob");
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"alert signed in bob"});
  EXPECT_TRUE(dialogs_.pageAnswered) << "the handler could call into the waiting page";
  // Values made for the handler go with the dialog, as those of any call of the
  // page; the host's own stay.
  EXPECT_TRUE(jsIsUndefined(jsGet(es, dialogs_.handlerValue, "body")));
  EXPECT_EQ(jsToInt(es, jsGet(es, data, "x")), 5);
  // A script the host evaluates alerts the same way.
  dialogs_.shown.clear();
  const jsValue evaluated = wkeRunJS(view_, "OnLoginSuccess('eve')");
  ASSERT_TRUE(jsIsString(evaluated)) << "the host's script failed";
  EXPECT_EQ(TextOf(evaluated), "done eve");
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"alert signed in eve"});
  // The page lives on: no failed load, and it answers the next call.
  EXPECT_EQ(jsToInt(es, jsEval(es, "20 + 22")), 42);
  EXPECT_EQ(dialogs_.reports, std::vector<std::string>{"ready"});
}

// A page that alerts and then never answers: the host's bound for a silent page
// still ends the call (with undefined) and the page, as a failed load.
TEST_F(DialogTest, PageSilentAfterItsAlertStillFailsTheHostCall) {
  SetHandlers();
  ASSERT_NO_FATAL_FAILURE(
      Load("<script>function Hang() { alert('then silent'); for (;;) {} } Report('ready');"
           "</script>"));
  EXPECT_TRUE(jsIsUndefined(CallPage("Hang", {})));
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"alert then silent"});
  ASSERT_TRUE(RunUntil([&] { return dialogs_.reports.size() >= 2; }));
  EXPECT_EQ(dialogs_.reports[1], "load failed");
}

// The page calls a bound function, whose native code calls back into the page,
// which alerts: the host waits for the callback while serving the page's call.
TEST_F(DialogTest, AlertInACallbackTheHostCallsFromABoundFunction) {
  SetHandlers();
  ASSERT_NO_FATAL_FAILURE(
      Load("<script>Report('ready');"
           "setTimeout(function () {"
           "  var r = CallBack(function (text) { alert('callback ' + text); return 7; });"
           "  Report('returned ' + r); }, 0);</script>"));
  ASSERT_TRUE(RunUntil([&] { return dialogs_.reports.size() >= 2; }));
  EXPECT_EQ(dialogs_.reports[1], "returned 7");
  EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"alert callback from host"});
  EXPECT_TRUE(dialogs_.pageAnswered);
}

TEST_F(DialogTest, ConfirmInAFunctionTheHostCallsReturnsTheHandlersAnswer) {
  SetHandlers();
  ASSERT_NO_FATAL_FAILURE(Load(kPage));
  for (bool answer : {true, false}) {
    SCOPED_TRACE(answer ? "confirmed" : "refused");
    dialogs_.shown.clear();
    dialogs_.confirmAnswer = answer;
    const jsValue result = CallPage("Ask", {"buy it?"});
    ASSERT_TRUE(jsIsBoolean(result)) << "the host call failed";
    EXPECT_EQ(jsIsTrue(result) != 0, answer);
    EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"confirm buy it?"});
  }
}

TEST_F(DialogTest, PromptInAFunctionTheHostCallsReturnsTheHandlersTextOrNull) {
  SetHandlers();
  ASSERT_NO_FATAL_FAILURE(Load(kPage));
  struct Case {
    std::optional<std::string> answer;
    const char* expected;  // null for null
  };
  const Case cases[] = {{"alice", "alice"}, {"", ""}, {std::nullopt, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer ? "answered '" + *c.answer + "'" : "refused");
    dialogs_.shown.clear();
    dialogs_.promptAnswer = c.answer;
    const jsValue result = CallPage("AskName", {"name?", "guest"});
    EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"prompt name?|guest"});
    if (!c.expected) {
      EXPECT_TRUE(jsIsNull(result)) << "the host call failed or the page got a text";
      continue;
    }
    ASSERT_TRUE(jsIsString(result)) << "the host call failed";
    EXPECT_EQ(TextOf(result), c.expected);
  }
}

// Without handlers: the alert shows nothing, confirm is refused and prompt
// answers null, as through WebKit's own dialog request; the call returns.
TEST_F(DialogTest, WithoutHandlersTheDialogsAnswerTheirDefaults) {
  ASSERT_NO_FATAL_FAILURE(Load(kPage));
  jsExecState es = wkeGlobalExec(view_);
  const jsValue done = CallPage("OnLoginSuccess", {"bob"});
  ASSERT_TRUE(jsIsString(done)) << "the host call failed";
  EXPECT_EQ(TextOf(done), "done bob");
  const jsValue answers = CallPage("Bare", {});
  ASSERT_TRUE(jsIsArray(answers)) << "the host call failed";
  EXPECT_TRUE(jsIsFalse(jsGetAt(es, answers, 0)));
  EXPECT_TRUE(jsIsNull(jsGetAt(es, answers, 1)));
  // The same defaults through WebKit's request, from the page's own code.
  wkeLoadHTML(view_,
              "<script>alert('own'); window.Own = [confirm('c'), prompt('p', 'd')];"
              "Report('ready');</script>");
  ASSERT_TRUE(RunUntil([&] { return dialogs_.reports.size() >= 2; }));
  const jsValue own = jsGetGlobal(es, "Own");
  ASSERT_TRUE(jsIsArray(own));
  EXPECT_TRUE(jsIsFalse(jsGetAt(es, own, 0)));
  EXPECT_TRUE(jsIsNull(jsGetAt(es, own, 1)));
}

// Dialogs with no arguments show empty texts; the texts of both ways match.
TEST_F(DialogTest, EmptyArgumentsShowEmptyTexts) {
  SetHandlers();
  ASSERT_NO_FATAL_FAILURE(Load(kPage));
  dialogs_.promptAnswer = "x";
  const jsValue answers = CallPage("Bare", {});
  ASSERT_TRUE(jsIsArray(answers)) << "the host call failed";
  const std::vector<std::string> bare = {"alert ", "confirm ", "prompt |"};
  EXPECT_EQ(dialogs_.shown, bare);
  dialogs_.shown.clear();
  wkeLoadHTML(view_, "<script>alert(); confirm(); prompt(); Report('ready');</script>");
  ASSERT_TRUE(RunUntil([&] { return dialogs_.reports.size() >= 2; }));
  EXPECT_EQ(dialogs_.shown, bare);
}

// The page's own code (not called by the host) still goes through WebKit's
// dialog request: the page waits inside WebKit, so a call into it from the
// handler answers nothing. The answers reach the page all the same.
TEST_F(DialogTest, DialogsOfThePagesOwnCodeGoThroughWebKit) {
  SetHandlers();
  dialogs_.confirmAnswer = true;
  dialogs_.promptAnswer = "typed";
  struct Case {
    const char* what;
    const char* html;
  };
  const Case cases[] = {
      {"a script element",
       "<script>alert('a'); Report([confirm('c'), prompt('p', 'd')].join());</script>"},
      {"a timer",
       "<script>setTimeout(function () { alert('a');"
       " Report([confirm('c'), prompt('p', 'd')].join()); }, 0);</script>"},
      {"a sub-frame",
       "<iframe srcdoc=\"<script>alert('a');"
       " parent.Report([confirm('c'), prompt('p', 'd')].join());</script>\"></iframe>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs_.reports.clear();
    dialogs_.shown.clear();
    dialogs_.pageAnswered = true;
    wkeLoadHTML(view_, c.html);
    ASSERT_TRUE(RunUntil([&] { return !dialogs_.reports.empty(); }));
    EXPECT_EQ(dialogs_.reports[0], "true,typed");
    EXPECT_EQ(dialogs_.shown, (std::vector<std::string>{"alert a", "confirm c", "prompt p|d"}));
    EXPECT_FALSE(dialogs_.pageAnswered);
  }
}

}  // namespace
