// WindowImplBase: a skinned window. On WM_CREATE it drops the system caption,
// builds GetSkinFile() with itself as builder callback, attaches the tree and
// registers itself for notifications, then calls InitWindow(). Notifications
// go through CNotifyPump (virtual windows, then OnClick & co.).
//
// Message order in HandleMessage: HandleCustomMessage; WM_CREATE (OnCreate),
// WM_CLOSE (OnClose), WM_DESTROY (OnDestroy), WM_KEYDOWN (OnKeyDown); then the
// paint manager (message filters); then CWindowWnd's default handling.
#pragma once

#include <string>

#include "client/kit/builder.h"
#include "client/kit/notify.h"
#include "client/kit/paint_manager.h"
#include "client/kit/window.h"

namespace lanterna {

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IDialogBuilderCallback {
 public:
  WindowImplBase() = default;
  ~WindowImplBase() override = default;

  void Notify(TNotifyUI& msg) override;
  CControlUI* CreateControl(std::string_view className) override;
  CPaintManagerUI& GetPaintManagerUI() { return m_pm; }
  // The builder's error when the skin could not be built ("" otherwise).
  const std::string& GetSkinError() const { return skinError_; }

 protected:
  virtual std::string GetSkinFile() = 0;
  virtual void InitWindow() {}
  // Runs first for every message; leave handled false to pass it on.
  virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  // Builds the skin; answers -1 (no window) when it cannot be built.
  virtual LRESULT OnCreate(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnDestroy(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnKeyDown(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
  // Default clicks: "closebtn" closes with 0, "minbtn" minimises.
  void OnClick(TNotifyUI& msg) override;

  CPaintManagerUI m_pm;

 private:
  std::string skinError_;
};

}  // namespace lanterna
