// Notifications from controls to windows, and virtual windows.
//
// A control reports what happened ("click", "selectchanged", "itemselect",
// "textchanged", "setfocus", "killfocus", "windowinit") as a TNotifyUI that the
// paint manager hands to every INotifyUI registered with it. Windows compare
// sType and the sender's name without regard to case (Is()/IsSender()).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/kit/ui_types.h"

namespace lanterna {

class CControlUI;

struct TNotifyUI {
  std::string sType;        // "click", "selectchanged", ...
  std::string sVirtualWnd;  // the sender's virtual window ("" = the window itself)
  CControlUI* pSender = nullptr;
  std::uint32_t dwTimestamp = 0;
  UiPoint ptMouse;
  WPARAM wParam = 0;
  LPARAM lParam = 0;

  // Case-insensitive (ASCII) checks of the type and of the sender's name.
  bool Is(std::string_view type) const;
  bool IsSender(std::string_view name) const;
  std::string SenderName() const;
};

class INotifyUI {
 public:
  virtual void Notify(TNotifyUI& msg) = 0;

 protected:
  ~INotifyUI() = default;
};

// Creates controls for element names the kit does not know (e.g. "WkeWebkit").
// Returns a new control (the tree takes ownership) or null to skip the element.
class IDialogBuilderCallback {
 public:
  virtual CControlUI* CreateControl(std::string_view className) = 0;

 protected:
  ~IDialogBuilderCallback() = default;
};

// Routes notifications: a notification whose sVirtualWnd names a registered
// sub-handler goes to that handler, every other one to this object's own
// LoopDispatch. Names are compared without regard to case.
class CNotifyPump {
 public:
  CNotifyPump() = default;
  virtual ~CNotifyPump() = default;
  CNotifyPump(const CNotifyPump&) = delete;
  CNotifyPump& operator=(const CNotifyPump&) = delete;

  // Registers a sub-handler (not owned). False when the name is empty or taken.
  bool AddVirtualWnd(std::string_view name, CNotifyPump* pump);
  bool RemoveVirtualWnd(std::string_view name);
  CNotifyPump* FindVirtualWnd(std::string_view name) const;

  // Delivers one notification: to the named sub-handler, or to LoopDispatch.
  // Returns whether a handler took it.
  bool NotifyPump(TNotifyUI& msg);

 protected:
  // The handler table of this pump. The default calls OnClick for "click",
  // OnSelectChanged for "selectchanged", OnItemSelect for "itemselect" and
  // returns true for those, false for other types.
  virtual bool LoopDispatch(TNotifyUI& msg);
  virtual void OnClick(TNotifyUI& /*msg*/) {}
  virtual void OnSelectChanged(TNotifyUI& /*msg*/) {}
  virtual void OnItemSelect(TNotifyUI& /*msg*/) {}

 private:
  std::vector<std::pair<std::string, CNotifyPump*>> virtualWnds_;
};

}  // namespace lanterna
