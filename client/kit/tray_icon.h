// CTrayIcon: the notification-area icon (a StatusNotifierItem). Where no tray
// host runs it shows nothing and everything else keeps working.
//
// A chosen menu item posts `message` to the target window with
// lParam = WM_COMMAND and wParam = the item's id. Activating the icon itself
// (where the host offers it, usually a middle click) chooses the first item;
// a left click opens the menu, as tray hosts do.
//
// HostPresent() tells whether a tray host shows such icons on the session bus
// (a StatusNotifierWatcher with a registered host); without one an icon is
// invisible and a window hidden "to the tray" could not be found again.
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

  // Chooses the menu item with this id as a click on it would (tests and
  // automation); false when there is no such item.
  bool ChooseItem(UINT id);

  // Asks the session bus (at most about half a second).
  static bool HostPresent();

 private:
  static void OnItem(void* widget, void* data);
  HWND target_ = 0;
  UINT message_ = 0;
  void* indicator_ = nullptr;
  void* menu_ = nullptr;
};

}  // namespace lanterna
