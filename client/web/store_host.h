// IStoreHost: what the "Lanterna" object of the script bridge needs of the main
// window. The bridge knows no window class; the main window implements this
// interface and registers itself while it exists.
#pragma once

#include <string>

#include "client/kit/ui_types.h"

namespace lanterna {

class IStoreHost {
 public:
  // The main window's handle.
  virtual HWND StoreWindow() const = 0;
  // Runs the web dialog for a window-options text modally over owner; its
  // result (1 done), 0 when the options are refused.
  virtual int OpenWebDialog(HWND owner, const std::string& optionsText) = 0;
  // Runs the loading dialog for the service call {"method":method} over the
  // main window; 1 when the call's answer is stored.
  virtual int RunLoading(int method) = 0;
  // The order files chooser for an order text (ANSI code page), modally; true
  // when it ended with 1. False while the client has no such window.
  virtual bool OpenOrderFiles(const std::string& orderText) = 0;
  // The net-disk frame for a file text, modally; true when it ended with 1.
  // False while the client has no such window.
  virtual bool OpenNetDisk(const std::string& fileText) = 0;
  // Whether the login flow can show its login frame.
  virtual bool CanSignIn() const = 0;

 protected:
  ~IStoreHost() = default;
};

// The main window's host; null while there is no main window.
IStoreHost* StoreHost();
void SetStoreHost(IStoreHost* host);

}  // namespace lanterna
