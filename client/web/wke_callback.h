// How a web view control reports its view's events to the window that owns it.
#pragma once

#include <optional>
#include <string>

#include "engines/web/include/wke_api.h"

namespace lanterna {

class CWkeWebkitUI;

// Nine operations in this order; the defaults are the interface's own answers.
// Texts are wide, NUL-terminated and valid only during the call.
class IWkeCallback {
 public:
  virtual void OnTitleChanged(CWkeWebkitUI* /*webView*/, const wkeWChar* /*title*/) {}
  virtual void OnUrlChanged(CWkeWebkitUI* /*webView*/, const wkeWChar* /*url*/) {}
  // Navigation type as the engine numbers it; true allows the navigation.
  virtual bool OnNavigation(CWkeWebkitUI* /*webView*/, wkeNavigationType /*type*/,
                            const wkeWChar* /*url*/) {
    return false;
  }
  // The view that shows a page's new window (may be the control's own), or null.
  virtual wkeWebView OnCreateView(CWkeWebkitUI* /*webView*/, const wkeNewViewInfo* /*info*/) {
    return nullptr;
  }
  virtual void OnDocumentReady(CWkeWebkitUI* /*webView*/, const wkeDocumentReadyInfo* /*info*/) {}
  // result: 0 succeeded, 1 failed, 2 cancelled.
  virtual void OnLoadingFinish(CWkeWebkitUI* /*webView*/, const wkeWChar* /*url*/,
                               wkeLoadingResult /*result*/, const wkeWChar* /*failedReason*/) {}
  // "CallNative" from a page: text to return to it, or nothing (undefined).
  virtual std::optional<std::u16string> OnCallNative(CWkeWebkitUI* /*webView*/,
                                                     const wkeWChar* /*name*/,
                                                     const wkeWChar* /*param*/,
                                                     void* /*userData*/) {
    return std::nullopt;
  }
  virtual void OnConsoleMessage(CWkeWebkitUI* /*webView*/, const wkeConsoleMessage* /*message*/) {}
  virtual void OnAlertBox(CWkeWebkitUI* /*webView*/, const wkeWChar* /*message*/) {}

 protected:
  ~IWkeCallback() = default;
};

}  // namespace lanterna
