#include "client/ui/menu_dlg.h"

#include <gtk/gtk.h>

#include <array>

#include "client/kit/control.h"
#include "client/ui/frame_messages.h"

namespace lanterna {
namespace {

struct MenuItem {
  std::string_view name;
  UINT message;
};

constexpr std::array<MenuItem, 3> kItems = {{
    {"OpenOption", OpenOptions},
    {"OpenLicense", OpenAgreement},
    {"MenuClose", ConfirmExit},
}};

HWND g_current = 0;

}  // namespace

CMenuDlg::CMenuDlg(HWND mainWnd, CControlUI* anchor)
    : CSkinPopup("Menu.xml", "menu", g_current), mainWnd_(mainWnd), anchor_(anchor) {}

CMenuDlg* CMenuDlg::Open(HWND mainWnd, CControlUI* anchor) {
  auto* menu = new CMenuDlg(mainWnd, anchor);
  // A window that could not be built has deleted its object already.
  if (menu->Create(0, "menu", WS_POPUP | WS_VISIBLE,
                   WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST) == 0)
    return nullptr;
  return menu;
}

CMenuDlg* CMenuDlg::Current() {
  return CurrentOf<CMenuDlg>(g_current);
}

LRESULT CMenuDlg::OnSkinAttached() {
  // The main window runs modally, and a modal window takes the pointer and keys
  // of every other window of its group: the menu, which is no modal window,
  // gets a group of its own, or no click would ever reach its items.
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, GetGtkWindow());
  g_object_unref(group);
  DropDownUnderAnchor();
  return 0;
}

void CMenuDlg::DropDownUnderAnchor() {
  CWindowWnd* main = FromHandle(mainWnd_);
  if (anchor_ == nullptr || main == nullptr)
    return;
  const UiRect pos = anchor_->GetPos();
  const UiPoint corner = main->ClientToScreen(UiPoint{pos.left, pos.bottom});
  MoveWindow(corner.x, corner.y);
}

bool CMenuDlg::OnWindowMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
  if (msg != WM_KILLFOCUS)
    return false;
  // A click anywhere else: the menu goes without doing anything.
  Close(IDCANCEL);
  result = 0;
  return true;
}

void CMenuDlg::Notify(TNotifyUI& msg) {
  if (!msg.Is("click"))
    return;
  for (const MenuItem& item : kItems) {
    if (msg.IsSender(item.name)) {
      // The menu's close is queued first, so it is gone before the main
      // window acts (the exit prompt comes after).
      Close(IDOK);
      lanterna::PostMessage(mainWnd_, item.message, 0, 0);
      return;
    }
  }
}

}  // namespace lanterna
