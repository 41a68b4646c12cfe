#include "client/ui/menu_dlg.h"

#include <gtk/gtk.h>

#include <array>
#include <cstdio>

#include "client/kit/builder.h"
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

CMenuDlg::CMenuDlg(HWND mainWnd, CControlUI* anchor) : mainWnd_(mainWnd), anchor_(anchor) {}

CMenuDlg* CMenuDlg::Open(HWND mainWnd, CControlUI* anchor) {
  auto* menu = new CMenuDlg(mainWnd, anchor);
  // A window that could not be built has deleted its object already.
  if (menu->Create(0, "menu", WS_POPUP | WS_VISIBLE,
                   WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST) == 0)
    return nullptr;
  return menu;
}

CMenuDlg* CMenuDlg::Current() {
  return g_current != 0 ? dynamic_cast<CMenuDlg*>(FromHandle(g_current)) : nullptr;
}

LRESULT CMenuDlg::OnCreate() {
  ModifyStyle(WS_CAPTION, WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  // The main window runs modally, and a modal window takes the pointer and keys
  // of every other window of its group: the menu, which is no modal window,
  // gets a group of its own, or no click would ever reach its items.
  GtkWindowGroup* group = gtk_window_group_new();
  gtk_window_group_add_window(group, GetGtkWindow());
  g_object_unref(group);
  pm_.Init(this);
  CDialogBuilder builder;
  CControlUI* root = builder.Create("Menu.xml", nullptr, &pm_);
  if (!pm_.AttachDialog(root)) {
    std::fprintf(stderr, "menu: %s\n", builder.GetError().c_str());
    return -1;
  }
  pm_.AddNotifier(this);
  g_current = GetHWND();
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

LRESULT CMenuDlg::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      return OnCreate();
    case WM_KILLFOCUS:
      // A click anywhere else: the menu goes without doing anything.
      Close(IDCANCEL);
      return 0;
    default:
      break;
  }
  LRESULT result = 0;
  if (pm_.MessageHandler(msg, wParam, lParam, result))
    return result;
  return CWindowWnd::HandleMessage(msg, wParam, lParam);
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

void CMenuDlg::OnFinalMessage(HWND hwnd) {
  if (g_current == hwnd)
    g_current = 0;
  delete this;
}

}  // namespace lanterna
