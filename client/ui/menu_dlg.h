// CMenuDlg: the main menu, a borderless popup built from "Menu.xml" that drops
// down under the main window's "menubtn". It does no work itself: a chosen item
// posts its message to the main window ("OpenOption" OpenOptions, "OpenLicense"
// OpenAgreement, "MenuClose" ConfirmExit) and the menu closes. It also closes,
// doing nothing, as soon as it loses the focus (a click anywhere else).
// The object deletes itself when its window is gone. UI thread only.
#pragma once

#include "client/ui/skin_popup.h"

namespace lanterna {

class CControlUI;

class CMenuDlg : public CSkinPopup {
 public:
  // mainWnd receives the items' messages; anchor (may be null) is the button
  // of mainWnd's window under which the menu opens.
  CMenuDlg(HWND mainWnd, CControlUI* anchor);

  // Creates and shows the menu ("menu", popup, no owner). Null when the skin
  // cannot be built.
  static CMenuDlg* Open(HWND mainWnd, CControlUI* anchor);

  void Notify(TNotifyUI& msg) override;

  // The menu whose window is up, or null (tests and automation).
  static CMenuDlg* Current();

 protected:
  std::string_view GetWindowClassName() const override { return "UIMenuView"; }
  LRESULT OnSkinAttached() override;
  bool OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

 private:
  void DropDownUnderAnchor();

  HWND mainWnd_ = 0;
  CControlUI* anchor_ = nullptr;
};

}  // namespace lanterna
