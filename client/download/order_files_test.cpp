/*
 * Drives the real COrderFiles window against a local DemoStore. Each test runs the chooser modally
 * through ModalDriver, whose steps wait for a condition and then act on the window's controls. A
 * hidden TargetWindow stands in for the main window and collects the posted AddDownload requests.
 * The store is started once for the suite and reset before each test, and FailNext,
 * FailNextWithCode and SetDelay shape its next startdl answers. After each run, pending messages
 * are pumped so posted requests reach the target before the checks.
 */
#include "client/download/order_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/app/worker_pool.h"
#include "client/download/download_request.h"
#include "client/frames/testing/modal_driver.h"
#include "client/kit/button.h"
#include "client/kit/containers.h"
#include "client/kit/list.h"
#include "client/kit/render.h"
#include "client/kit/window.h"
#include "client/ui/frame_messages.h"
#include "client/ui/message_dlg.h"
#include "store/demo_accounts.h"
#include "store/testing/demo_store.h"

namespace lanterna {
namespace {

using frametest::AnswerMessage;
using frametest::ModalDriver;
using frametest::OrderFilesChooser;
using frametest::Step;

// Stands in for the main window: keeps every AddDownload it receives.
class TargetWindow : public CWindowWnd {
 public:
  // Each entry takes ownership of a request the chooser released, so the requests are freed with
  // the target.
  std::vector<std::unique_ptr<DownloadRequest>> requests;

 protected:
  std::string_view GetWindowClassName() const override { return "TestTarget"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == AddDownload) {
      // wParam carries the DownloadRequest address that PostSelected gave up.
      requests.emplace_back(reinterpret_cast<DownloadRequest*>(wParam));
      return 0;
    }
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
  }
};

// Three files whose names the chooser accepts; id 11 reappears as every request's orderId, and
// kDemoFilesOrderSn as the order pair of the startdl form.
std::string ThreeFilesOrder() {
  return R"({"id":11,"title":"星际远征","order_sn":")" + std::string(kDemoFilesOrderSn) +
         R"(","status":1,"files":[)"
         R"({"file_type":0,"name":"游戏本体","url":"https://h/a","file":"Game.bin"},)"
         R"({"file_type":0,"name":"高清材质","url":"https://h/b","file":"Textures.pak"},)"
         R"({"file_type":0,"name":"说明","url":"https://h/c","file":"Readme.txt"}]})";
}

class OrderFilesTest : public ::testing::Test {
 protected:
  // One store for the whole suite, released into a raw pointer and deleted in TearDownTestSuite.
  static void SetUpTestSuite() { store_ = DemoStore::Start().release(); }
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
  }
  void SetUp() override {
    store_->Reset();
    target_ = std::make_unique<TargetWindow>();
    // The target needs a real window because the chooser posts to its HWND and also uses it as the
    // owner.
    ASSERT_NE(target_->Create(0, "target", WS_POPUP, 0, 0, 0, 200, 100), 0);
  }
  void TearDown() override {
    target_->DestroyWindow();
    // Messages still queued for the destroyed target are processed before the next test starts.
    PumpPendingMessages();
  }

  // Points the chooser at the store's URL and CA, with the demo member's openid and a fixed hwid;
  // the call bound defaults to 20 s here.
  OrderFilesSetup ChooserSetup(std::chrono::milliseconds bound = std::chrono::seconds(20)) const {
    OrderFilesSetup setup;
    setup.settings.apiHost = store_->BaseUrl();
    setup.settings.caFile = store_->CaFile();
    setup.client.openid = kDemoMemberOpenid;
    setup.client.hwid = "0123456789abcdef0123456789abcdef";
    setup.target = target_->GetHWND();
    setup.callBound = bound;
    return setup;
  }

  // Runs the chooser over the target with the steps; returns its result.
  int Run(const std::string& order, std::vector<Step> steps, const OrderFilesSetup& setup) {
    // The steps run while COrderFiles::Run blocks in its modal loop below.
    ModalDriver driver(std::move(steps), {OrderFilesChooser()});
    const int result =
        COrderFiles::Run(std::make_unique<COrderFiles>(order, setup), target_->GetHWND());
    // An empty Failure together with Done means every step was reached in order.
    EXPECT_EQ(driver.Failure(), "");
    EXPECT_TRUE(driver.Done());
    PumpPendingMessages();  // posted requests arrive
    return result;
  }

  // Valid only while a chooser is open; every helper below goes through Current().
  static CPaintManagerUI& Pm() { return COrderFiles::Current()->GetPaintManagerUI(); }
  static CControlUI* Find(const char* name) { return Pm().FindControl(name); }
  // FillList adds rows and switches pages in one go, so a non-empty list also means the list page
  // is showing.
  static bool ListReady() {
    return COrderFiles::Current() != nullptr && Find("FileList") != nullptr &&
           dynamic_cast<CListUI*>(Find("FileList"))->GetCount() > 0;
  }
  // Rows follow the order's files, so index 1 is the second file.
  static COptionUI* Check(int index) {
    auto* list = dynamic_cast<CListUI*>(Find("FileList"));
    return dynamic_cast<COptionUI*>(Pm().FindSubControlByName(list->GetItemAt(index), "IsDown"));
  }
  // Sends a click notification that reaches OnClick as if the button had been pressed.
  static void Click(const char* name) { Pm().SendNotify(Find(name), "click"); }
  // 0 is the list page and 1 the waiting page.
  static int Page() { return dynamic_cast<CTabLayoutUI*>(Find("FilesBar"))->GetCurSel(); }

  static DemoStore* store_;
  std::unique_ptr<TargetWindow> target_;
};

DemoStore* OrderFilesTest::store_ = nullptr;

TEST_F(OrderFilesTest, ThreeFilesAreListedAndTheSelectedOnesHandedOver) {
  std::string count;
  int pageBefore = -1;
  bool createVisible = false;
  // Values are captured inside the step because the window is gone by the time Run returns.
  const int result =
      Run(ThreeFilesOrder(),
          {{"list filled", &ListReady,
            [&] {
              count = Find("FileCount")->GetText();
              pageBefore = Page();
              createVisible = Find("CreateTask")->IsVisible();
              // Unchecking the second file leaves the first and third, so exactly two requests are
              // expected: Game.bin and Readme.txt.
              Check(1)->Selected(false);
              // The window is rendered to a PNG under LANTERNA_RENDER_DIR; a failed render reports
              // its error text, and the step still clicks CreateTask.
              std::filesystem::create_directories(LANTERNA_RENDER_DIR);
              std::string error;
              EXPECT_TRUE(RenderWindowToPng(
                  *COrderFiles::Current(),
                  std::filesystem::path(LANTERNA_RENDER_DIR) / "order_files.png", &error))
                  << error;
              Click("CreateTask");
            }}},
          ChooserSetup());
  EXPECT_EQ(result, 1);
  EXPECT_EQ(count, "共计：3 个文件");
  EXPECT_EQ(pageBefore, 0);
  EXPECT_TRUE(createVisible);
  ASSERT_EQ(target_->requests.size(), 2u);
  EXPECT_EQ(target_->requests[0]->orderId, 11);
  EXPECT_EQ(target_->requests[0]->displayName, u"游戏本体");
  EXPECT_EQ(target_->requests[0]->fileName, u"Game.bin");
  EXPECT_EQ(target_->requests[0]->url, u"https://h/a");
  EXPECT_EQ(target_->requests[0]->orderText, ThreeFilesOrder());
  EXPECT_EQ(target_->requests[1]->fileName, u"Readme.txt");
  const LastRequest sent = store_->LastRequestOf("startdl");
  ASSERT_TRUE(sent.received);
  // The startdl form must contain the pair order=kDemoFilesOrderSn, and the call's User-Agent
  // header is checked as well.
  const auto form = SplitFormPairs(sent.body);
  EXPECT_NE(std::find(form.begin(), form.end(),
                      std::pair<std::string, std::string>("order", kDemoFilesOrderSn)),
            form.end())
      << sent.body;
  EXPECT_EQ(sent.Header("User-Agent"), "Lanterna2.0");
}

TEST_F(OrderFilesTest, NoFileSelectedSendsTheRequestAndHandsNothingOver) {
  const int result = Run(ThreeFilesOrder(),
                         {{"list filled", &ListReady,
                           [&] {
                             // With every box unchecked, the call is still sent; only the handover
                             // is empty, so the result is 0.
                             for (int i = 0; i < 3; ++i)
                               Check(i)->Selected(false);
                             Click("CreateTask");
                           }}},
                         ChooserSetup());
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(store_->LastRequestOf("startdl").received);
  EXPECT_TRUE(target_->requests.empty());
}

TEST_F(OrderFilesTest, RefusalsOfTheStoreShowTheNetworkMessageAndHandNothingOver) {
  // The envelope case fails StartAccepted's code check, while the two HTTP statuses are refused as
  // well; every case must end in the network message and result 0.
  const struct {
    const char* what;
    int httpStatus;  // 0: an envelope code under HTTP 200
    int envelopeCode;
  } cases[] = {{"code 500 under HTTP 200", 0, 500}, {"HTTP 503", 503, 0}, {"HTTP 403", 403, 0}};
  for (const auto& c : cases) {
    // Reset for each case, so each run sees only its own single failure.
    store_->Reset();
    if (c.httpStatus == 0)
      store_->FailNextWithCode("startdl", 1, c.envelopeCode);
    else
      store_->FailNext("startdl", 1, c.httpStatus);
    std::string message;
    // The second step waits for the message box and records its text into message.
    const int result = Run(ThreeFilesOrder(),
                           {{"list filled", &ListReady, [] { Click("CreateTask"); }},
                            AnswerMessage("network message", &message)},
                           ChooserSetup());
    EXPECT_EQ(result, 0) << c.what;
    EXPECT_EQ(message, kStartFailedText) << c.what;
    EXPECT_TRUE(target_->requests.empty()) << c.what;
  }
}

TEST_F(OrderFilesTest, AStoreThatNeverAnswersEndsTheCallAtItsBoundWhileTheWindowStaysResponsive) {
  // A delay of 120000 ms lies far past the 2 s bound, so only the chooser's timer can end the
  // wait.
  store_->SetDelay("startdl", 120000);
  std::string message;
  int waitingPage = -1;
  bool createHidden = false;
  int answeredWhileWaiting = 0;
  const auto start = std::chrono::steady_clock::now();
  const int result =
      Run(ThreeFilesOrder(),
          {{"list filled", &ListReady, [] { Click("CreateTask"); }},
           {"call sent", [] { return store_->LastRequestOf("startdl").received; },
            [&] {
              // Page 1 and a hidden CreateTask mean the waiting view is up; the message sent below
              // must return 0, which the +1 turns into the expected 1.
              waitingPage = Page();
              createHidden = !Find("CreateTask")->IsVisible();
              // The window handles messages while the call waits.
              answeredWhileWaiting =
                  static_cast<int>(COrderFiles::Current()->SendMessage(WM_USER + 0x3F0, 0, 0)) + 1;
            }},
           AnswerMessage("network message", &message)},
          ChooserSetup(std::chrono::seconds(2)));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  store_->SetDelay("startdl", 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(message, kStartFailedText);
  EXPECT_EQ(waitingPage, 1);
  EXPECT_TRUE(createHidden);
  EXPECT_EQ(answeredWhileWaiting, 1);
  // 30 s leaves room for the 2 s bound plus window setup, yet stays well under the store's 120 s
  // delay.
  EXPECT_LT(elapsed, std::chrono::seconds(30));  // the store would wait 120 s
  EXPECT_TRUE(target_->requests.empty());
}

TEST_F(OrderFilesTest, ClosingWhileTheCallRunsEndsWithZeroAndHandsNothingOver) {
  // The 3 s delay keeps the call running when the close button is pressed.
  store_->SetDelay("startdl", 3000);
  const int result = Run(ThreeFilesOrder(),
                         {{"list filled", &ListReady, [] { Click("CreateTask"); }},
                          {"call sent", [] { return store_->LastRequestOf("startdl").received; },
                           [] { Click("closebtn"); }}},
                         ChooserSetup());
  EXPECT_EQ(result, 0);
  // Whatever the call brings later has nobody to go to.
  GetWorkerPool().Submit([] {});
  // An extra task on the pool, then repeated pumping, give the worker and any answer it posts a
  // chance to arrive and be dropped.
  for (int i = 0; i < 50; ++i)
    PumpPendingMessages();
  EXPECT_TRUE(target_->requests.empty());
  // The delay is cleared before the next test.
  store_->SetDelay("startdl", 0);
}

TEST_F(OrderFilesTest, FaultyOrdersAreRefusedWithTheOrderMessage) {
  // An empty text, text that is not JSON, id 0, no order_sn, an id given as a string, and an array
  // instead of an object; each must end with the order error message.
  const char* orders[] = {"",
                          "not json",
                          R"({"id":0,"order_sn":"LT1"})",
                          R"({"id":3})",
                          R"({"id":"3","order_sn":"LT1"})",
                          R"([1,2])"};
  for (const char* order : orders) {
    std::string message;
    const int result = Run(order, {AnswerMessage("order message", &message)}, ChooserSetup());
    EXPECT_EQ(result, 0) << order;
    EXPECT_EQ(message, kOrderErrorText) << order;
  }
  // InitWindow refuses all of them before a list exists, so startdl is never called.
  EXPECT_FALSE(store_->LastRequestOf("startdl").received);
}

TEST_F(OrderFilesTest, FileNamesThatWouldLeaveTheDownloadFolderAreNeverHandedOver) {
  // A parent path, an absolute path and an empty name are refused by IsSafeFileName; only Good.bin
  // is accepted and may be posted.
  const std::string order = R"({"id":12,"order_sn":")" + std::string(kDemoFilesOrderSn) +
                            R"(","files":[)"
                            R"({"name":"a","url":"https://h/a","file":"../escape.bin"},)"
                            R"({"name":"b","url":"https://h/b","file":"/etc/x"},)"
                            R"({"name":"c","url":"https://h/c","file":""},)"
                            R"({"name":"d","url":"https://h/d","file":"Good.bin"}]})";
  std::vector<bool> enabled;
  const int result = Run(order,
                         {{"list filled", &ListReady,
                           [&] {
                             for (int i = 0; i < 4; ++i)
                               enabled.push_back(Check(i)->IsEnabled());
                             Click("CreateTask");
                           }}},
                         ChooserSetup());
  EXPECT_EQ(result, 1);
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, true}));
  ASSERT_EQ(target_->requests.size(), 1u);
  EXPECT_EQ(target_->requests[0]->fileName, u"Good.bin");
}

TEST_F(OrderFilesTest, AnOrderWithoutFilesShowsFailedAndWaitsForTheCloseButton) {
  // An empty files array passes the id and order_sn check, but FillList shows Failed and never
  // leaves the waiting view.
  const std::string order = R"({"id":5,"order_sn":"LT5","files":[]})";
  bool failedShown = false;
  bool createVisible = true;
  // The step waits only for the window, since ListReady would never become true without rows.
  const int result = Run(order,
                         {{"window up", [] { return COrderFiles::Current() != nullptr; },
                           [&] {
                             failedShown = Find("Failed")->IsVisible();
                             createVisible = Find("CreateTask")->IsVisible();
                             Click("closebtn");
                           }}},
                         ChooserSetup());
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(failedShown);
  EXPECT_FALSE(createVisible);
}

// The test driver's bound: when a step never comes, the chooser is closed
// (and a message it has open) so the test ends instead of waiting for ever.
TEST_F(OrderFilesTest, ATestStepThatNeverComesClosesTheChooserAtTheDriversBound) {
  // Runs twice: once with the chooser alone open, once with the network message box on top of it
  // when the driver's bound passes.
  for (const bool withMessage : {false, true}) {
    // A null act: the first step only waits for the list.
    std::vector<Step> steps = {{"the list", ListReady, nullptr}};
    if (withMessage) {
      // One 500 answer, so CreateTask leads to the network message box.
      store_->FailNext("startdl", 1, 500);
      steps.back().act = [] { Click("CreateTask"); };
      steps.push_back({"the network message", [] { return CMessage::Topmost() != nullptr; }, {}});
    }
    steps.push_back({"a window that never comes", [] { return false; }, {}});
    // The driver's bound is 3 s here, after which it closes the chooser and any open message box.
    ModalDriver driver(std::move(steps), {OrderFilesChooser()}, std::chrono::seconds(3));
    const int result = COrderFiles::Run(
        std::make_unique<COrderFiles>(ThreeFilesOrder(), ChooserSetup()), target_->GetHWND());
    EXPECT_EQ(result, 0) << withMessage;
    // The failure names the step that was never reached.
    EXPECT_EQ(driver.Failure(), "not reached: a window that never comes") << withMessage;
    EXPECT_EQ(CMessage::Topmost(), nullptr) << withMessage;
  }
  PumpPendingMessages();
  // Neither run may have posted a request, including any that arrive once pending messages are
  // pumped.
  EXPECT_TRUE(target_->requests.empty());
}

}  // namespace
}  // namespace lanterna
