// Pages from the demo store over HTTPS on loopback: its private authority is not
// trusted until the host names its file, and then only for the hosts named with
// it and only for a chain that verifies against it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/platform/testing/main_loop.h"
#include "engines/web/include/wke_api.h"
#include "engines/web/tests/private_engine.h"
#include "store/testing/demo_store.h"

namespace lanterna {
namespace {

using lanterna::testing::PrivateEngine;
using lanterna::testing::RunUntil;

std::vector<std::pair<std::string, int>> g_finished;

void OnFinish(wkeWebView, void*, const wkeString url, wkeLoadingResult result,
              const wkeString reason) {
  g_finished.push_back({wkeGetString(url), result});
  // Why a load failed, for the test's failure messages.
  if (result != WKE_LOADING_SUCCEEDED)
    std::fprintf(stderr, "load of %s ended %d: %s\n", wkeGetString(url), result,
                 reason ? wkeGetString(reason) : "");
}

// The result of the load of `url` (a late report of the previous load does not count).
int LoadAndWait(wkeWebView view, const std::string& url) {
  g_finished.clear();
  wkeLoadURL(view, url.c_str());
  auto mine = [&] {
    return std::find_if(g_finished.begin(), g_finished.end(),
                        [&](const auto& f) { return f.first == url; });
  };
  if (!RunUntil([&] { return mine() != g_finished.end(); }))
    return -1;
  return mine()->second;
}

// A view on a fresh engine (WebKit's data in a folder of its own) beside the demo store.
class WebTls : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = DemoStore::Start();
    engine_ = std::make_unique<PrivateEngine>("wke_tls");
    view_ = wkeCreateWebView();
    wkeResize(view_, 320, 200);
    wkeOnLoadingFinish(view_, OnFinish, nullptr);
  }
  void TearDown() override {
    wkeDestroyWebView(view_);
    engine_.reset();
  }

  std::string Page() const { return store_->BaseUrl() + "/game/"; }

  std::unique_ptr<DemoStore> store_;
  std::unique_ptr<PrivateEngine> engine_;
  wkeWebView view_ = nullptr;
};

TEST_F(WebTls, PrivateAuthorityIsTrustedOnlyOnceNamedForItsHostsAndForChainsItSigned) {
  EXPECT_EQ(LoadAndWait(view_, Page()), WKE_LOADING_FAILED) << "unknown authority";
  EXPECT_FALSE(wkeSetTrustedCertificateFile("/nonexistent/ca.pem", "127.0.0.1"));
  EXPECT_FALSE(wkeSetTrustedCertificateFile("", "127.0.0.1"));
  EXPECT_EQ(LoadAndWait(view_, Page()), WKE_LOADING_FAILED);

  // The store's certificate names both 127.0.0.1 and localhost; the authority
  // counts only for the hosts it is trusted for.
  const std::string port = store_->BaseUrl().substr(store_->BaseUrl().rfind(':'));
  const std::string otherName = "https://localhost" + port + "/game/";
  ASSERT_TRUE(wkeSetTrustedCertificateFile(store_->CaFile().c_str(), "127.0.0.1"));
  EXPECT_EQ(LoadAndWait(view_, otherName), WKE_LOADING_FAILED) << "a host it is not trusted for";
  EXPECT_EQ(LoadAndWait(view_, Page()), WKE_LOADING_SUCCEEDED);
  ASSERT_TRUE(wkeSetTrustedCertificateFile(store_->CaFile().c_str(),
                                           ("127.0.0.1, https://LOCALHOST" + port).c_str()));
  EXPECT_EQ(LoadAndWait(view_, otherName), WKE_LOADING_SUCCEEDED) << "named as a base address";
}

// The load that first meets the private authority is repeated once the chain
// has verified; the repeat comes even while the main loop never goes idle (work
// that outlasts its period, as repaints do on a loaded machine).
TEST_F(WebTls, FirstTrustedLoadCompletesWhileTheMainLoopNeverGoesIdle) {
  ASSERT_TRUE(wkeSetTrustedCertificateFile(store_->CaFile().c_str(), "127.0.0.1"));
  const guint busy = g_timeout_add_full(
      GDK_PRIORITY_REDRAW, 20,
      [](gpointer) -> gboolean {
        g_usleep(25000);
        return G_SOURCE_CONTINUE;
      },
      nullptr, nullptr);
  EXPECT_EQ(LoadAndWait(view_, Page()), WKE_LOADING_SUCCEEDED);
  g_source_remove(busy);
}

}  // namespace
}  // namespace lanterna
