#include "client/app/loading_dialog.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <utility>

#include "client/app/app_context.h"
#include "client/app/worker_pool.h"
#include "client/kit/builder.h"
#include "client/kit/control.h"
#include "client/kit/gif_anim.h"
#include "client/platform/log.h"
#include "client/service/api_calls.h"
#include "client/service/json_document.h"
#include "client/service/json_error.h"
#include "client/service/json_writer.h"
#include "client/service/membership.h"
#include "client/ui/message_dlg.h"

namespace lanterna {

struct CLoadingDlg::Result {
  LoadMethod method = LoadMethod::kInit;
  bool ok = false;
  InitConfig init;
  OrderList orders;
};

namespace {

constexpr int kCloseDone = 1;
constexpr int kCloseFailed = 0;

// Everything a worker needs, copied on the UI thread when it is queued: the
// worker never touches AppContext. `cancel` is set once the dialog is gone:
// nobody uses the answer any more, so the call in progress ends and no
// further attempt is made.
struct WorkerInput {
  LoadMethod method;
  Settings settings;
  ClientInfo client;
  InitConfig init;
  OrderList orders;
  std::function<void(std::chrono::milliseconds)> wait;
  std::shared_ptr<std::atomic<bool>> cancel;

  CallLimits Limits() const {
    CallLimits limits;
    limits.cancel = cancel.get();
    return limits;
  }
  bool Cancelled() const { return cancel->load(); }
};

void RunInit(WorkerInput& in, CLoadingDlg::Result& out) {
  for (int attempt = 0; attempt < CLoadingDlg::kInitAttempts && !in.Cancelled(); ++attempt) {
    const ApiResponse response = CallInit(in.settings, in.client, in.Limits());
    std::string why = "status " + std::to_string(response.status);
    if (IsUsable(response)) {
      try {
        const JsonDocument doc = ParseJsonText(response.text);
        // An answer without any member keeps code 0: a failed attempt below.
        (void)Decode(JsonCursor(&doc), in.init);
        if (in.init.code == 200) {
          out.ok = true;
          out.init = in.init;
          LogInfo("init call succeeded on attempt " + std::to_string(attempt + 1));
          return;
        }
        why = "code " + std::to_string(in.init.code);
      } catch (const JsonError& error) {
        // an unreadable answer counts as a failed attempt
        why = error.what();
      }
    }
    LogWarning("init call failed (attempt " + std::to_string(attempt + 1) + " of " +
               std::to_string(CLoadingDlg::kInitAttempts) + "): " + why);
    in.wait(std::chrono::seconds(1));  // also after the fifth attempt
  }
}

void RunOrders(WorkerInput& in, CLoadingDlg::Result& out) {
  const ApiResponse response = CallOrders(in.settings, in.client, in.Limits());
  if (!IsUsable(response)) {
    LogWarning("orders call failed: status " + std::to_string(response.status));
    return;
  }
  try {
    if (DecodeOrdersAnswer(response.text, in.orders) && in.orders.code == 200) {
      out.ok = true;
      out.orders = std::move(in.orders);
    }
  } catch (const JsonError&) {
  }
}

void RunMembership(WorkerInput& in, CLoadingDlg::Result& out) {
  const ApiResponse response = CallIsVip(in.settings, in.client, in.Limits());
  if (!IsUsable(response)) {
    LogWarning("membership call failed: status " + std::to_string(response.status));
    return;
  }
  try {
    if (ApplyMembership(response.text, in.orders)) {
      out.ok = true;
      out.orders = std::move(in.orders);
    }
  } catch (const JsonError&) {
  }
}

// Hides the dialog, tells the user and closes it with 0. The message runs a
// nested loop in which the dialog may go (time-out), so only its handle is used.
void TakeFailurePath(HWND hwnd) {
  if (CWindowWnd* window = FromHandle(hwnd))
    window->ShowWindow(false);
  ShowMessageDlg(0, std::string_view(kConnectFailedText));
  PostClose(hwnd, kCloseFailed);  // re-enables and focuses the owner; false when gone
}

}  // namespace

std::string LoadingArgument(LoadMethod method) {
  JsonWriter writer;
  writer.StartObject().Member("method", static_cast<int>(method)).EndObject();
  return writer.Take();
}

CLoadingDlg::CLoadingDlg(AppContext& app, std::string argument, const LoadingOptions& options,
                         std::shared_ptr<Shared> shared)
    : app_(app),
      argument_(std::move(argument)),
      options_(options),
      shared_(std::move(shared)),
      timeout_(kTimerId, kTimeoutSeconds),
      cancel_(std::make_shared<std::atomic<bool>>(false)) {}

LRESULT CLoadingDlg::OnCreate() {
  ModifyStyle(WS_CAPTION, WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  pm_.Init(this);
  CDialogBuilder builder;
  if (!pm_.AttachDialog(builder.Create("LoadingDlg.xml", nullptr, &pm_))) {
    std::fprintf(stderr, "loading dialog: %s\n", builder.GetError().c_str());
    return -1;
  }
  pm_.AddNotifier(this);
  if (auto* loading = dynamic_cast<CGifAnimUI*>(pm_.FindControl("Loading"))) {
    if (loading->HasFrames())
      loading->PlayGif();
  }
  timeout_.Start(*this);

  int16_t method = -1;
  try {
    const JsonDocument doc = ParseJsonText(argument_);
    JsonCursor(&doc).Read("method", method);
  } catch (const JsonError&) {
    method = -1;
  }
  if (method < 0 || method > 2) {
    Close(kCloseFailed);
    return 0;
  }
  method_ = static_cast<LoadMethod>(method);
  QueueWorker(method_);
  return 0;
}

void CLoadingDlg::QueueWorker(LoadMethod method) {
  auto input = std::make_shared<WorkerInput>(WorkerInput{method, app_.settings, *app_.client,
                                                         app_.initConfig, app_.orderList,
                                                         options_.wait, cancel_});
  if (!input->wait) {
    // The pause between attempts ends early when the dialog goes.
    input->wait = [cancel = cancel_](std::chrono::milliseconds d) {
      const auto end = std::chrono::steady_clock::now() + d;
      while (!cancel->load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
  }
  const HWND hwnd = GetHWND();
  GetWorkerPool().Submit([input, hwnd] {
    Result result;
    result.method = input->method;
    switch (input->method) {
      case LoadMethod::kInit:
        RunInit(*input, result);
        break;
      case LoadMethod::kOrders:
        RunOrders(*input, result);
        break;
      case LoadMethod::kMembership:
        RunMembership(*input, result);
        break;
    }
    // The dialog may be gone by now (time-out): then the result is dropped.
    PostToUiThread([hwnd, result = std::move(result)] {
      if (auto* dialog = dynamic_cast<CLoadingDlg*>(FromHandle(hwnd)))
        dialog->OnWorkerDone(result);
    });
  });
}

void CLoadingDlg::OnWorkerDone(const Result& result) {
  const HWND hwnd = GetHWND();
  if (!result.ok) {
    TakeFailurePath(hwnd);
    return;
  }
  ClientInfo& client = *app_.client;
  switch (result.method) {
    case LoadMethod::kInit:
      app_.initConfig = result.init;
      client.aliPay = result.init.alipay;
      client.wechatPay = result.init.wxpay;
      client.payment = result.init.payment;  // sign-extended from 16 bits
      if (result.init.force) {
        shared_->accountBlocked = true;
        ShowWindow(false);
        ShowMessageDlg(0, std::string_view(kAccountBlockedText));
        PostClose(hwnd, kCloseFailed);  // the caller ends the process
        return;
      }
      break;
    case LoadMethod::kOrders:
      app_.orderList = result.orders;
      break;
    case LoadMethod::kMembership:
      app_.orderList.vip = result.orders.vip;
      break;
  }
  Close(kCloseDone);
}

LRESULT CLoadingDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE)
    return OnCreate();
  if (timeout_.HandleMessage(*this, msg, wParam, kCloseFailed))
    return 0;
  LRESULT result = 0;
  if (pm_.MessageHandler(msg, wParam, lParam, result))
    return result;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
}

void CLoadingDlg::OnFinalMessage(HWND) {
  // The window is gone (answer stored, failure, time-out): a call still
  // running has nobody to hand its answer to.
  cancel_->store(true);
  delete this;
}

LoadingOutcome RunLoading(AppContext& app, std::string_view argument, HWND parent,
                          const LoadingOptions& options) {
  auto shared = std::make_shared<CLoadingDlg::Shared>();
  auto* dialog = new CLoadingDlg(app, std::string(argument), options, shared);
  // A window that could not be built has deleted its object already.
  if (dialog->Create(parent, "loading", WS_POPUP | WS_CLIPCHILDREN,
                     WS_EX_TOOLWINDOW | WS_EX_TOPMOST) == 0) {
    return LoadingOutcome::kFailed;
  }
  dialog->CenterWindow();
  const int code = dialog->ShowModal();
  if (shared->accountBlocked)
    return LoadingOutcome::kAccountBlocked;
  return code == kCloseDone ? LoadingOutcome::kDone : LoadingOutcome::kFailed;
}

int RunLoadingDialog(std::string_view argument, HWND parent) {
  AppContext* app = App();
  if (app == nullptr)
    return 0;  // nothing to store the answer in before start-up has made it
  switch (RunLoading(*app, argument, parent)) {
    case LoadingOutcome::kDone:
      return 1;
    case LoadingOutcome::kAccountBlocked:
      std::exit(0);
    case LoadingOutcome::kFailed:
      break;
  }
  return 0;
}

}  // namespace lanterna
