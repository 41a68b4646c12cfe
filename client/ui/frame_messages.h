// The main window's private messages. Pages (through the script bridge), the
// menus and the order files chooser post them to the main window's handle.
#pragma once

#include "client/kit/ui_types.h"

namespace lanterna {

enum FrameMessage : UINT {
  TrayIcon = WM_USER + 1,     // 0x401, the tray icon's mouse events
  MenuCommand = WM_USER + 3,  // 0x403, a command block of a kit menu
  UserLogin = 0x520,          // start the login flow
  SelectPage = 0x529,         // wParam: page of "RightTablayout" (at most 99)
  OpenOptions = 0x565,        // open the options dialog
  ConfirmExit = 0x566,        // ask before quitting
  OpenAgreement = 0x567,      // open the user agreement
  AddDownload = 0x572,        // wParam: a DownloadRequest*
};

}  // namespace lanterna
