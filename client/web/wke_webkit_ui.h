// CWkeWebkitUI: one windowless web view of the engine inside a kit window.
// Skins name it "WkeWebkit"; the window's builder callback creates it and sets
// its callback. It owns the view, paints the view's pixels, forwards input and
// focus, keeps the view's size equal to its rectangle, shows the local error
// page when a load fails and reports the view's events to its IWkeCallback.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "client/kit/draw_surface.h"
#include "client/web/wke_callback.h"
#include "engines/web/include/wke_api.h"

namespace lanterna {

class CWkeWebkitUI : public CDrawSurfaceUI {
 public:
  static constexpr UINT kRepaintTimerId = 42;
  static constexpr UINT kRepaintPeriodMs = 30;
  static constexpr size_t kMaxAddress = 1023;  // characters, as the address buffers hold

  // Creates the view (through the process-wide binding) and enters it in the view table.
  CWkeWebkitUI();
  ~CWkeWebkitUI() override;

  std::string_view GetClass() const override;          // "WkeWebkitUI"
  void* GetInterface(std::string_view name) override;  // "WkeWebkit" (exact), "Control" (any case)
  void SetPos(const UiRect& rc, bool needInvalidate = true) override;
  void DoInit() override;
  void DoEvent(TEventUI& event) override;
  // "homepage" and "alpha"; everything else goes to the kit.
  void SetAttribute(std::string_view name, std::string_view value) override;
  void DoPaint(cairo_t* cr, const UiRect& paintRect) override;

  wkeWebView GetWebView() const { return view_; }
  void SetCallback(IWkeCallback* callback) { callback_ = callback; }
  IWkeCallback* GetCallback() const { return callback_; }
  using CDrawSurfaceUI::SetUserData;
  // The opaque pointer handed to IWkeCallback::OnCallNative.
  void SetUserData(void* data) { userData_ = data; }
  void* GetUserDataPtr() const { return userData_; }
  std::uint8_t GetAlpha() const { return alpha_; }
  // The page address: "homepage", later the main frame's last address (its last document or
  // load, failed ones included) other than the error page.
  const std::u16string& GetPageAddress() const { return pageAddress_; }
  const std::u16string& GetErrorPageAddress() const { return errorPage_; }

  // wkeLoadW of the given address into the view.
  void LoadUrl(const std::u16string& url);
  // "refresh": loads the page address again.
  void Refresh() { LoadUrl(pageAddress_); }

  // The control that owns a view (the "CallNative" function finds its caller's control this way).
  static CWkeWebkitUI* FromView(wkeWebView view);
  // Exposed for the control's tests: "alpha" text to opacity.
  static std::uint8_t ParseAlpha(std::string_view text);

 private:
  static void OnTitle(wkeWebView, void* param, const wkeString title);
  static void OnUrl(wkeWebView, void* param, const wkeString url);
  static wkeBool OnNavigate(wkeWebView, void* param, wkeNavigationType type, wkeString url);
  static wkeWebView OnNewView(wkeWebView, void* param, const wkeNewViewInfo* info);
  static void OnReady(wkeWebView, void* param, const wkeDocumentReadyInfo* info);
  static void OnFinish(wkeWebView, void* param, const wkeString url, wkeLoadingResult result,
                       const wkeString reason);
  static void OnConsole(wkeWebView, void* param, const wkeConsoleMessage* message);
  static void OnAlert(wkeWebView, void* param, const wkeString message);
  void RecordPageAddress(std::u16string_view address);

  wkeWebView view_ = nullptr;
  UiRect position_{};
  std::vector<std::uint32_t> pixels_;  // empty: the next paint makes a buffer of the current size
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  std::u16string pageAddress_;
  std::u16string errorPage_;
  std::uint8_t alpha_ = 255;
  void* userData_ = nullptr;
  IWkeCallback* callback_ = nullptr;
};

// The global function "CallNative" (name, parameter) that every control binds.
jsValue CallNative(jsExecState es);

}  // namespace lanterna
