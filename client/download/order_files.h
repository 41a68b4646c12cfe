// COrderFiles: the modal window in which the user picks the files of one paid
// order ("OrderFiles.xml", one "FileItem.xml" per file). "CreateTask" asks the
// store to start the order's download (startdl) on the worker pool while the
// window shows its waiting view, so the window stays responsive and the call
// has a bound; when the store agrees, every selected file goes to the main
// window as an AddDownload message. UI thread only.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "client/app/client_info.h"
#include "client/kit/window_impl_base.h"
#include "client/platform/settings.h"
#include "client/service/order_list.h"

namespace lanterna {

class CGifAnimUI;
class CListUI;
class CTabLayoutUI;

inline constexpr char kOrderErrorText[] = "订单信息存在错误，请联系客服！";
inline constexpr char kStartFailedText[] = "请求服务器失败，请检查您的网络状态！";

// What the chooser needs besides the order.
struct OrderFilesSetup {
  Settings settings;  // the API host and its CA
  ClientInfo client;  // channel, hwid, openid for the startdl call
  HWND target = 0;    // receives AddDownload; 0: the owner
  // The whole startdl call, connection included, ends within this time; then
  // it counts as failed.
  std::chrono::milliseconds callBound{std::chrono::seconds(30)};
};

// The setup from the application object (settings, client info).
OrderFilesSetup DefaultOrderFilesSetup();

class COrderFiles : public WindowImplBase {
 public:
  static constexpr UINT kCallTimer = 1401;

  COrderFiles(std::string orderText, OrderFilesSetup setup);
  ~COrderFiles() override;

  // Runs the chooser modally over `owner` ("filesframe", popup, tool window,
  // centred on the owner). 1 when at least one file was handed over, else 0.
  static int Run(std::unique_ptr<COrderFiles> chooser, HWND owner);

  // The open chooser (tests and automation), or null.
  static COrderFiles* Current();

  const OrderRecord& Order() const { return order_; }
  bool CallRunning() const { return cancel_ != nullptr; }

 protected:
  std::string_view GetWindowClassName() const override { return "UIFilesView"; }
  std::string GetSkinFile() override { return "OrderFiles.xml"; }
  void InitWindow() override;
  void OnClick(TNotifyUI& msg) override;
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
  void OnFinalMessage(HWND hwnd) override;

 private:
  void FillList();
  void ShowWaiting(bool waiting);
  void StartCall();
  void OnCallDone(bool ok);
  int PostSelected();
  void EndCall();

  std::string orderText_;
  OrderFilesSetup setup_;
  OrderRecord order_;
  CListUI* fileList_ = nullptr;
  CControlUI* createTask_ = nullptr;
  CGifAnimUI* loading_ = nullptr;
  CTabLayoutUI* filesBar_ = nullptr;
  // Set while a startdl call runs; storing true ends it (CallLimits) and its
  // answer is then dropped.
  std::shared_ptr<std::atomic<bool>> cancel_;
};

// Opens the chooser for `orderText` over the main window `owner` with the
// application's setup. 1 when at least one file was handed over, else 0.
int OpenOrderFiles(HWND owner, std::string_view orderText);

}  // namespace lanterna
