/*
 * Implements the case-insensitive checks on notifications and the virtual-window routing of
 * CNotifyPump. Names map to sub-pumps in a vector that is searched linearly. NotifyPump sends each
 * notification either to the named sub-pump's LoopDispatch or to this pump's own.
 */
#include "client/kit/notify.h"

#include <algorithm>

#include "client/kit/control.h"
#include "client/platform/text.h"

namespace lanterna {

bool TNotifyUI::Is(std::string_view type) const {
  return EqualsIgnoreAsciiCase(sType, type);
}

bool TNotifyUI::IsSender(std::string_view name) const {
  // A null sender matches no name, and SenderName gives an empty string for it.
  return pSender != nullptr && EqualsIgnoreAsciiCase(pSender->GetName(), name);
}

std::string TNotifyUI::SenderName() const {
  return pSender != nullptr ? pSender->GetName() : std::string();
}

bool CNotifyPump::AddVirtualWnd(std::string_view name, CNotifyPump* pump) {
  // Duplicates are detected without regard to case, so "Main" blocks "main".
  if (name.empty() || pump == nullptr || FindVirtualWnd(name) != nullptr)
    return false;
  virtualWnds_.emplace_back(std::string(name), pump);
  return true;
}

bool CNotifyPump::RemoveVirtualWnd(std::string_view name) {
  auto it = std::find_if(virtualWnds_.begin(), virtualWnds_.end(), [&](const auto& entry) {
    return EqualsIgnoreAsciiCase(entry.first, name);
  });
  if (it == virtualWnds_.end())
    return false;
  virtualWnds_.erase(it);
  return true;
}

CNotifyPump* CNotifyPump::FindVirtualWnd(std::string_view name) const {
  for (const auto& [key, pump] : virtualWnds_) {
    if (EqualsIgnoreAsciiCase(key, name))
      return pump;
  }
  return nullptr;
}

bool CNotifyPump::NotifyPump(TNotifyUI& msg) {
  if (!msg.sVirtualWnd.empty()) {
    // An unregistered virtual-window name falls back to this pump's own table instead of dropping
    // the notification.
    if (CNotifyPump* pump = FindVirtualWnd(msg.sVirtualWnd))
      return pump->LoopDispatch(msg);
  }
  return LoopDispatch(msg);
}

bool CNotifyPump::LoopDispatch(TNotifyUI& msg) {
  if (msg.Is("click")) {
    OnClick(msg);
    return true;
  }
  if (msg.Is("selectchanged")) {
    OnSelectChanged(msg);
    return true;
  }
  if (msg.Is("itemselect")) {
    OnItemSelect(msg);
    return true;
  }
  return false;
}

}  // namespace lanterna
