// CSkinPopup: the window plumbing the main menu and the options dialog share. A
// borderless popup built from one skin file by its own paint manager, notified
// of its controls' events, known as the class's current window while it is up,
// and deleted after its final message. Subclasses find their controls once the
// skin is attached and may take window messages before the paint manager.
// UI thread only.
#pragma once

#include <string>
#include <string_view>

#include "client/kit/notify.h"
#include "client/kit/paint_manager.h"
#include "client/kit/window.h"

namespace lanterna {

class CSkinPopup : public CWindowWnd, public INotifyUI {
 public:
  CPaintManagerUI& GetPaintManagerUI() { return pm_; }

 protected:
  // `skin`: the skin file; `what`: the window's name in error output;
  // `current`: the class's record of its window that is up (set on creation,
  // cleared at the final message).
  CSkinPopup(std::string_view skin, std::string_view what, HWND& current);

  // The skin is built and attached and the window notifies this object: find
  // controls, place the window. -1 refuses the window.
  virtual LRESULT OnSkinAttached() { return 0; }
  // A window message before the paint manager sees it; true when handled.
  virtual bool OnWindowMessage(UINT /*msg*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                               LRESULT& /*result*/) {
    return false;
  }

  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) final;
  void OnFinalMessage(HWND hwnd) final;

  // The window of `current` when it is up as a T, else null.
  template <class T>
  static T* CurrentOf(HWND current) {
    return current != 0 ? dynamic_cast<T*>(FromHandle(current)) : nullptr;
  }

  CPaintManagerUI pm_;

 private:
  LRESULT OnCreate();

  std::string skin_;
  std::string what_;
  HWND& current_;
};

}  // namespace lanterna
