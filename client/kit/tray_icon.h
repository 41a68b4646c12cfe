// CTrayIcon: the notification-area icon (a StatusNotifierItem). Where no tray
// host runs it shows nothing and everything else keeps working.
//
// What reaches the target window, as `message` posted to it:
//   activation of the icon (where the host offers it): lParam = WM_LBUTTONUP
//   a menu item:                                       lParam = WM_COMMAND, wParam = the item's id
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "client/kit/ui_types.h"

namespace lanterna {

struct TrayMenuItem {
  UINT id = 0;       // 0 = separator
  std::string text;  // UTF-8
};

class CTrayIcon {
 public:
  CTrayIcon();
  ~CTrayIcon();
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  // id: a stable application id; iconFile: a PNG/SVG file (may be empty).
  bool Create(HWND target, UINT message, const std::string& id,
              const std::filesystem::path& iconFile, const std::string& tooltip);
  void SetMenu(const std::vector<TrayMenuItem>& items);
  void Remove();
  bool IsCreated() const { return indicator_ != nullptr; }

 private:
  static void OnItem(void* widget, void* data);
  static void OnActivate(void* indicator, void* data);
  HWND target_ = 0;
  UINT message_ = 0;
  void* indicator_ = nullptr;
  void* menu_ = nullptr;
};

}  // namespace lanterna
