// The client's main window for benchmarks on the demo store: the display, the
// skins and the store session brought up as the client has them, and a main
// window that notes when a page it waits for has loaded.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "client/kit/paint_manager.h"
#include "client/kit/window.h"
#include "client/platform/text.h"
#include "client/ui/frame_wnd.h"
#include "client/ui/testing/store_session.h"

namespace lanterna::bench {

// Display, skins, the demo store and the web engine; null (after saying why) when
// one of them is missing.
inline std::unique_ptr<uitest::StoreSession> BringUpStoreSession() {
  if (!InitUiKit()) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return nullptr;
  }
  CPaintManagerUI::SetResourcePath(LANTERNA_SKINS_DIR);
  auto session = std::make_unique<uitest::StoreSession>(LANTERNA_DIST_DIR);
  if (!session->Started()) {
    std::fprintf(stderr, "web engine did not start\n");
    return nullptr;
  }
  return session;
}

// The main window; `loaded` or `failed` is set when a page whose address starts
// with the awaited prefix has finished, and `onFinish` runs then. Nobody is
// signed in, so the store front asks for a sign-in: the user declines.
class BenchFrame : public CFrameWnd {
 public:
  explicit BenchFrame(std::string awaitedPrefix = {}) : awaited_(std::move(awaitedPrefix)) {}

  void Await(std::string prefix) {
    awaited_ = std::move(prefix);
    loaded = failed = false;
  }

  bool loaded = false;
  bool failed = false;
  std::function<void()> onFinish;

 protected:
  void OnLoadingFinish(CWkeWebkitUI*, const wkeWChar* url, wkeLoadingResult result,
                       const wkeWChar*) override {
    if (awaited_.empty() || WideToUtf8(url).rfind(awaited_, 0) != 0)
      return;
    (result == WKE_LOADING_SUCCEEDED ? loaded : failed) = true;
    if (onFinish)
      onFinish();
  }
  int RunLoginFrame() override { return 0; }

 private:
  std::string awaited_;
};

}  // namespace lanterna::bench
