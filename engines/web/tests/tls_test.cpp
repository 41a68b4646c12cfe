// Pages from the demo store over HTTPS on loopback: its private authority is not
// trusted until the host names its file, and then only a chain that verifies
// against it is accepted.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/platform/testing/main_loop.h"
#include "engines/web/include/wke_api.h"
#include "store/testing/demo_store.h"

namespace lanterna {
namespace {

using lanterna::testing::RunUntil;

std::vector<std::pair<std::string, int>> g_finished;

void OnFinish(wkeWebView, void*, const wkeString url, wkeLoadingResult result, const wkeString) {
  g_finished.push_back({wkeGetString(url), result});
}

int LoadAndWait(wkeWebView view, const std::string& url) {
  g_finished.clear();
  wkeLoadURL(view, url.c_str());
  if (!RunUntil([] { return !g_finished.empty(); }))
    return -1;
  return g_finished.back().second;
}

TEST(WebTls, PrivateAuthorityIsTrustedOnlyOnceNamedAndOnlyForChainsItSigned) {
  std::unique_ptr<DemoStore> store = DemoStore::Start();
  // Test processes run side by side: each keeps WebKit's data and cache apart.
  const std::string home =
      (std::filesystem::temp_directory_path() / ("wke_test_home_" + std::to_string(getpid())))
          .string();
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  wkeInitialize();
  wkeWebView view = wkeCreateWebView();
  wkeResize(view, 320, 200);
  wkeOnLoadingFinish(view, OnFinish, nullptr);
  const std::string page = store->BaseUrl() + "/game/";

  EXPECT_EQ(LoadAndWait(view, page), WKE_LOADING_FAILED) << "unknown authority";
  EXPECT_FALSE(wkeSetTrustedCertificateFile("/nonexistent/ca.pem"));
  EXPECT_FALSE(wkeSetTrustedCertificateFile(""));
  EXPECT_EQ(LoadAndWait(view, page), WKE_LOADING_FAILED);

  ASSERT_TRUE(wkeSetTrustedCertificateFile(store->CaFile().c_str()));
  EXPECT_EQ(LoadAndWait(view, page), WKE_LOADING_SUCCEEDED);
  EXPECT_EQ(g_finished.back().first, page);
  wkeDestroyWebView(view);
  wkeFinalize();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
}

}  // namespace
}  // namespace lanterna
