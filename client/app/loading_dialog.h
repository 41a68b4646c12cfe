// The loading sequence: a small borderless topmost window with an animation
// that stays up while one service call runs on the worker pool (init at
// start-up, orders or membership later). Results reach AppContext on the UI
// thread once the call has succeeded. When the window goes first (time-out),
// the call in progress is cancelled and ends within about a second; it drops
// its result, so nothing waits on a call whose answer nobody uses.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "client/kit/notify.h"
#include "client/kit/paint_manager.h"
#include "client/kit/window.h"
#include "client/ui/dialog_timeout.h"

namespace lanterna {

class AppContext;

enum class LoadMethod : int16_t {
  kInit = 0,        // "/game/v3/init" into initConfig and the payment switches
  kOrders = 1,      // "/game/v3/orders" into orderList
  kMembership = 2,  // "/game/v3/isvip" into orderList.vip
};

enum class LoadingOutcome {
  kFailed,          // failure message shown, time-out, or an unknown method
  kDone,            // the answer is stored in AppContext
  kAccountBlocked,  // the init answer flagged the account; the user has been told
};

inline constexpr char kConnectFailedText[] = "链接服务器失败，请检查您的网络！";
inline constexpr char kAccountBlockedText[] = "您的账号存在问题，请通过公众号联系客服！";

struct LoadingOptions {
  // The pause after a failed init attempt (1 s); tests count or shorten it.
  std::function<void(std::chrono::milliseconds)> wait;
};

// The compact argument {"method":n}.
std::string LoadingArgument(LoadMethod method);

// Runs the dialog modally over `parent` (0: none, centred on the screen).
// UI thread only.
LoadingOutcome RunLoading(AppContext& app, std::string_view argument, HWND parent,
                          const LoadingOptions& options = {});

// 1 when the call succeeded and its answer is stored in App(), 0 otherwise.
// A blocked account ends the process with exit code 0 after its message.
int RunLoadingDialog(std::string_view argument, HWND parent);

class CLoadingDlg : public CWindowWnd, public INotifyUI {
 public:
  static constexpr UINT kTimerId = 1297;
  static constexpr int kTimeoutSeconds = 30;
  static constexpr int kInitAttempts = 5;

  // What outlives the window: how the run ended beyond its close code.
  struct Shared {
    bool accountBlocked = false;
  };
  struct Result;  // what a worker hands back

  CLoadingDlg(AppContext& app, std::string argument, const LoadingOptions& options,
              std::shared_ptr<Shared> shared);
  void Notify(TNotifyUI&) override {}
  CPaintManagerUI& GetPaintManagerUI() { return pm_; }

 protected:
  std::string_view GetWindowClassName() const override { return "UILoadView"; }
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hwnd) override;

 private:
  LRESULT OnCreate();
  void QueueWorker(LoadMethod method);
  // On the UI thread, while the window exists.
  void OnWorkerDone(const Result& result);

  CPaintManagerUI pm_;
  AppContext& app_;
  std::string argument_;
  LoadingOptions options_;
  std::shared_ptr<Shared> shared_;
  DialogTimeout timeout_;  // started at construction
  LoadMethod method_ = LoadMethod::kInit;
  // Set when the window is gone; the worker's call then ends (CallLimits).
  std::shared_ptr<std::atomic<bool>> cancel_;
};

}  // namespace lanterna
