/*
 * Drives RunLoading against the shared demo store and checks what each load method stores in
 * AppContext, how many pauses the init retries take, which message texts appear and what the store
 * received. Each test starts from a reset store and a fresh application object. The fixture's wait
 * hook records each pause instead of sleeping, and MessageAnswerer confirms every message dialog
 * and keeps its text, so failure paths run without a user. FailNext gives an HTTP failure and
 * FailNextWithCode an envelope code, set up before each run.
 */
#include "client/app/loading_dialog.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/loading_test_support.h"
#include "client/kit/render.h"
#include "client/platform/log.h"
#include "client/ui/frame_wnd.h"

namespace lanterna {
namespace {

using std::chrono::milliseconds;

class LoadingDialogTest : public ::testing::Test {
 protected:
  // SharedStore is one static instance for the whole test binary, so it is reset before each test.
  void SetUp() override {
    SharedStore().Reset();
    app_ = MakeStoreApp("0123456789abcdef0123456789abcdef");
    // Replacing options_.wait means QueueWorker keeps this hook instead of its polling sleep, so
    // retry pauses are counted without taking any time.
    options_.wait = [this](milliseconds d) { waits_.push_back(d); };
  }

  LoadingOutcome Run(LoadMethod method) {
    return RunLoading(*app_, LoadingArgument(method), 0, options_);
  }

  std::unique_ptr<AppContext> app_;
  LoadingOptions options_;
  std::vector<milliseconds> waits_;
  MessageAnswerer answers_;
};

TEST_F(LoadingDialogTest, ArgumentIsCompact) {
  EXPECT_EQ(LoadingArgument(LoadMethod::kMembership), "{\"method\":2}");
}

// Two 503 answers, then success: RunInit pauses after attempts 1 and 2 only, because attempt 3
// returns before its pause, giving exactly two 1000 ms entries. aliPay and payment start opposite
// to the store's answer, showing that OnWorkerDone copied them.
TEST_F(LoadingDialogTest, InitSucceedsOnTheThirdAttemptAfterExactlyTwoWaits) {
  SharedStore().FailNext("init", 2, 503);
  app_->client->aliPay = false;
  app_->client->payment = 0;
  EXPECT_EQ(Run(LoadMethod::kInit), LoadingOutcome::kDone);
  EXPECT_EQ(waits_, (std::vector<milliseconds>{milliseconds(1000), milliseconds(1000)}));
  EXPECT_EQ(app_->initConfig.code, 200u);
  EXPECT_FALSE(app_->initConfig.desktop);  // the demo store asks for no desktop entry
  EXPECT_TRUE(app_->client->aliPay);
  EXPECT_EQ(app_->client->payment, 1);
  EXPECT_TRUE(answers_.texts.empty());
  // The request body carries the hwid that MakeStoreApp set on the client.
  const LastRequest request = SharedStore().LastRequestOf("init");
  EXPECT_NE(request.body.find("hwid=0123456789abcdef0123456789abcdef"), std::string::npos);
}

TEST_F(LoadingDialogTest, InitGivesUpAfterFiveCallsAndFiveWaits) {
  const std::filesystem::path logFile =
      std::filesystem::temp_directory_path() /
      ("loading_dialog_test_" + std::to_string(getpid()) + ".log");
  LogOptions log;
  log.file = logFile;
  ASSERT_TRUE(OpenLog(log));
  SharedStore().FailNextWithCode("init", 5, 500);
  EXPECT_EQ(Run(LoadMethod::kInit), LoadingOutcome::kFailed);
  // RunInit pauses after every failed attempt, the fifth included, so five calls give five waits,
  // not four.
  EXPECT_EQ(waits_.size(), 5u);
  EXPECT_EQ(answers_.texts, std::vector<std::string>{kConnectFailedText});
  // With out.ok still false, OnWorkerDone takes the failure path and initConfig is never assigned.
  EXPECT_EQ(app_->initConfig.code, 0u) << "a failed run stores nothing";
  CloseLog();
  // Each failed attempt is in the log, with why; the device identifier is not.
  std::ifstream in(logFile);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(logFile);
  EXPECT_NE(text.find("init call failed (attempt 1 of 5): code 500"), std::string::npos) << text;
  EXPECT_NE(text.find("init call failed (attempt 5 of 5): code 500"), std::string::npos) << text;
  EXPECT_EQ(text.find("0123456789abcdef0123456789abcdef"), std::string::npos) << text;
}

// Every argument ends OnCreate with a method outside 0..2, either read directly or left at -1 when
// the member is missing or parsing throws. Close is then called directly rather than
// TakeFailurePath, so no call is made and no message appears.
TEST_F(LoadingDialogTest, UnknownMethodClosesAtOnceWithoutACall) {
  for (const char* argument : {"{\"method\":3}", "{\"method\":-1}", "{}", "not json", "[]"}) {
    EXPECT_EQ(RunLoading(*app_, argument, 0, options_), LoadingOutcome::kFailed) << argument;
  }
  for (const char* endpoint : {"init", "orders", "isvip"}) {
    EXPECT_FALSE(SharedStore().LastRequestOf(endpoint).received) << endpoint;
  }
  EXPECT_TRUE(answers_.texts.empty());
}

// A 500 envelope code from isvip still ends in kDone. The worker's orders start as a copy of
// app_.orderList, so the vip copied back keeps the earlier name and total.
TEST_F(LoadingDialogTest, MembershipRefusalCountsAsSuccessAndKeepsTheMembership) {
  app_->orderList.vip.name = "kept";
  app_->orderList.vip.total = 9;
  SharedStore().FailNextWithCode("isvip", 1, 500);
  EXPECT_EQ(Run(LoadMethod::kMembership), LoadingOutcome::kDone);
  EXPECT_EQ(app_->orderList.vip.name, "kept");
  EXPECT_EQ(app_->orderList.vip.total, 9u);
}

// A 200 answer without data is accepted. Because it is decoded into a copy of the app's list, the
// two earlier entries survive when the result is stored.
TEST_F(LoadingDialogTest, OrdersWithoutDataKeepThePreviousList) {
  app_->orderList.data.resize(2);
  SharedStore().FailNextWithCode("orders", 1, 200);
  EXPECT_EQ(Run(LoadMethod::kOrders), LoadingOutcome::kDone);
  EXPECT_EQ(app_->orderList.code, 200u);
  EXPECT_EQ(app_->orderList.data.size(), 2u);
}

// An HTTP failure fails IsUsable, and a 401 envelope code fails the code == 200 check in
// RunOrders; both lead to TakeFailurePath and its message.
TEST_F(LoadingDialogTest, OrdersAndMembershipFailuresShowTheMessage) {
  struct Case {
    LoadMethod method;
    const char* endpoint;
    bool refusal;  // an envelope code instead of an HTTP failure
  } cases[] = {
      {LoadMethod::kOrders, "orders", false},
      {LoadMethod::kOrders, "orders", true},
      {LoadMethod::kMembership, "isvip", false},
  };
  for (const Case& c : cases) {
    answers_.texts.clear();
    if (c.refusal) {
      SharedStore().FailNextWithCode(c.endpoint, 1, 401);
    } else {
      SharedStore().FailNext(c.endpoint, 1, 500);
    }
    EXPECT_EQ(Run(c.method), LoadingOutcome::kFailed) << c.endpoint;
    EXPECT_EQ(answers_.texts, std::vector<std::string>{kConnectFailedText}) << c.endpoint;
  }
  // RunOrders and RunMembership make a single call and never call wait.
  EXPECT_TRUE(waits_.empty()) << "only init retries";
}

TEST_F(LoadingDialogTest, FailureGivesTheParentItsInputBack) {
  SetApp(app_.get());
  CFrameWnd frame;
  ASSERT_NE(frame.CreateMainWindow(), 0u);
  SharedStore().FailNext("orders", 1, 500);
  bool parentDisabled = false;
  // The posted check runs once RunLoading's modal loop pumps the UI thread, while the dialog is up
  // over the frame.
  PostToUiThread([&] { parentDisabled = !IsWindowEnabled(frame.GetHWND()); });
  EXPECT_EQ(RunLoading(*app_, LoadingArgument(LoadMethod::kOrders), frame.GetHWND(), options_),
            LoadingOutcome::kFailed);
  EXPECT_TRUE(parentDisabled) << "the parent takes no input while the call runs";
  EXPECT_TRUE(IsWindowEnabled(frame.GetHWND()));
  EXPECT_EQ(answers_.texts, std::vector<std::string>{kConnectFailedText});
  frame.DestroyWindow();
  SetApp(nullptr);
}

// The dialog is built directly instead of through RunLoading, so it is not modal and can be drawn
// while the delayed isvip call keeps it up.
TEST_F(LoadingDialogTest, Renders) {
  const std::filesystem::path file = std::filesystem::path(LANTERNA_RENDER_DIR) / "LoadingDlg.png";
  std::filesystem::create_directories(file.parent_path());
  // The call is held back so that the dialog stays up while it is drawn.
  SharedStore().SetDelay("isvip", 1000);
  auto shared = std::make_shared<CLoadingDlg::Shared>();
  auto* dialog = new CLoadingDlg(*app_, LoadingArgument(LoadMethod::kMembership), options_, shared);
  ASSERT_NE(dialog->Create(0, "loading", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW), 0u);
  std::string error;
  EXPECT_TRUE(RenderWindowToPng(*dialog, file, &error)) << error;
  EXPECT_GT(std::filesystem::file_size(file), 500u);
  dialog->DestroyWindow();  // the dialog deletes itself; the late answer is dropped
  // The delay is cleared so later tests get prompt answers from the shared store.
  SharedStore().SetDelay("isvip", 0);
}

}  // namespace
}  // namespace lanterna
