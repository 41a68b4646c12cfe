// The control with the real engine: a failed load shows the shipped error page,
// and its "refresh" reloads the address that failed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "client/kit/paint_manager.h"
#include "client/kit/render.h"
#include "client/kit/window_impl_base.h"
#include "client/platform/text.h"
#include "client/web/loading_page.h"
#include "client/web/web_engine_startup.h"
#include "client/web/wke_webkit_ui.h"

#include "client/platform/testing/main_loop.h"
#include "client/web/testing/lsan_options.h"

namespace lanterna {
namespace {

using lanterna::testing::RunUntil;

// A loopback address nobody listens on.
std::string RefusedUrl() {
  // Binding to port 0 lets the system pick a free loopback port, and getsockname reads it back.
  // Closing the socket before returning leaves that port with no listener, so the test expects a
  // load of this address to finish with result 1.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  close(s);
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/store";
}

// Allows every navigation and records its address, and keeps each finished load as an address and
// numeric result, so the tests can wait on counts and compare the exact order of loads.
class Owner : public IWkeCallback {
 public:
  bool OnNavigation(CWkeWebkitUI*, wkeNavigationType, const wkeWChar* url) override {
    navigations.push_back(WideToUtf8(url));
    return true;
  }
  std::vector<std::string> navigations;
  void OnLoadingFinish(CWkeWebkitUI*, const wkeWChar* url, wkeLoadingResult result,
                       const wkeWChar*) override {
    finished.push_back({WideToUtf8(url), result});
  }
  std::vector<std::pair<std::string, int>> finished;
};

TEST(WkeWebkitUIEngine, FailedLoadShowsErrorPageWhoseRefreshReloadsTheFailedAddress) {
  // The binding is published in g_wkeWrapper before any control exists, because the control's
  // constructor creates its view through it. The inner scope below destroys the control before
  // StopWebEngine runs and the global is cleared.
  CWkeWrapper engine;
  g_wkeWrapper = &engine;
  ASSERT_TRUE(StartWebEngine(engine, LANTERNA_DIST_DIR, Settings::Defaults()));
  {
    CWkeWebkitUI control;
    Owner owner;
    control.SetCallback(&owner);
    const std::string bad = RefusedUrl();
    // Set before DoInit, because DoInit is what loads the homepage.
    control.SetAttribute("homepage", bad);
    control.DoInit();  // loads the homepage
    // Gives the view 200x100 pixels, matching the buffer painted into below.
    engine.wkeResize(control.GetWebView(), 200, 100);
    const std::string errorPage = WideToUtf8(control.GetErrorPageAddress());
    // Two finishes are expected: the refused homepage with result 1, then the error page the
    // control loads in reply, with result 0. The page address stays the failed address, not the
    // error page.
    ASSERT_TRUE(RunUntil([&] { return owner.finished.size() >= 2; }));
    EXPECT_EQ(owner.finished[0], std::make_pair(bad, 1));
    EXPECT_EQ(owner.finished[1], std::make_pair(errorPage, 0));
    EXPECT_EQ(WideToUtf8(control.GetPageAddress()), bad);

    // The error page is the client's own dark page.
    std::vector<uint32_t> pixels(200 * 100);
    // The page paints asynchronously, so painting is retried until pixel 5 of the first row has
    // the error page's background colour.
    ASSERT_TRUE(RunUntil([&] {
      engine.wkePaint2(control.GetWebView(), pixels.data(), 0);
      return pixels[5] == 0xFF202126u;
    }));

    // Its button asks for "refresh": the failed address loads again, then the error page.
    jsExecState es = engine.wkeGlobalExec(control.GetWebView());
    // The button's "refresh" reloads the page address, which is the failed one. That gives a
    // second failure (finished[2]) and then a second error page (finished[3]).
    engine.jsEval(es, "document.getElementById('refresh').click()");
    ASSERT_TRUE(RunUntil([&] { return owner.finished.size() >= 4; }));
    EXPECT_EQ(owner.finished[2], std::make_pair(bad, 1));
    EXPECT_EQ(owner.finished[3], std::make_pair(errorPage, 0));

    // The loading page moves on to its address with a time stamp by itself.
    std::u16string loading = BuildLoadingPage("#202126", Utf8ToWide(bad), 42);
    // Built for address bad with stamp 42, the loading page first finishes as about:blank. It then
    // moves itself to bad + "?_=42", which fails with result 1 and becomes the page address. The
    // seventh finish is waited for but not checked.
    engine.wkeLoadHTMLW(control.GetWebView(), loading.c_str());
    ASSERT_TRUE(RunUntil([&] { return owner.finished.size() >= 7; }));
    EXPECT_EQ(owner.finished[4], std::make_pair(std::string("about:blank"), 0));
    EXPECT_EQ(owner.finished[5], std::make_pair(bad + "?_=42", 1));
    EXPECT_EQ(WideToUtf8(control.GetPageAddress()), bad + "?_=42");
  }
  StopWebEngine(engine);
  g_wkeWrapper = nullptr;
}

// A page with a sub-frame: the sub-frame's navigations never become the page
// address, so "refresh" reloads the page, not its frame.
TEST(WkeWebkitUIEngine, OnlyTheMainFrameIsRecordedAsThePageAddress) {
  CWkeWrapper engine;
  g_wkeWrapper = &engine;
  ASSERT_TRUE(StartWebEngine(engine, LANTERNA_DIST_DIR, Settings::Defaults()));
  // A folder named with the process id keeps runs of the test apart.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("web_control_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "frame.html") << "<p>frame</p>";
  // The iframe's onload changes its src only while it has no '?', so the sub-frame navigates a
  // second time, to frame.html?again, and then stops.
  std::ofstream(dir / "page.html")
      << "<iframe id=f src='frame.html' onload=\"if (!this.src.includes('?')) "
         "this.src = 'frame.html?again'\"></iframe>";
  const std::string page = "file://" + (dir / "page.html").string();
  {
    CWkeWebkitUI control;
    Owner owner;
    control.SetCallback(&owner);
    control.SetAttribute("homepage", page);
    control.DoInit();
    engine.wkeResize(control.GetWebView(), 200, 100);
    // The test waits for the sub-frame's second navigation and then for a finished load. The page
    // address must still be page.html, so neither frame address was recorded.
    ASSERT_TRUE(RunUntil([&] {
      return !owner.navigations.empty() && owner.navigations.back().ends_with("?again");
    }));
    ASSERT_TRUE(RunUntil([&] { return !owner.finished.empty(); }));
    EXPECT_EQ(WideToUtf8(control.GetPageAddress()), page);
  }
  // The error_code form keeps a failed cleanup from throwing.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  StopWebEngine(engine);
  g_wkeWrapper = nullptr;
}

// A kit window whose skin holds one web view control, as the client's windows do.
class WebWindow : public WindowImplBase, public IWkeCallback {
 public:
  // The kit's builder calls this for each element name in the skin; only "WkeWebkit" yields a
  // control. The control gets this window as its callback as soon as it is created.
  CControlUI* CreateControl(std::string_view className) override {
    if (className != "WkeWebkit")
      return nullptr;
    auto* control = new CWkeWebkitUI();
    control->SetCallback(this);
    return control;
  }
  // The interface's own answer refuses every navigation; this window allows them.
  bool OnNavigation(CWkeWebkitUI*, wkeNavigationType, const wkeWChar*) override { return true; }
  void OnLoadingFinish(CWkeWebkitUI*, const wkeWChar*, wkeLoadingResult result,
                       const wkeWChar*) override {
    finished.push_back(result);
  }
  std::vector<int> finished;

 protected:
  std::string_view GetWindowClassName() const override { return "WebTestWnd"; }
  // The black layout behind the control lets the page's own colour be told apart from an empty
  // window.
  std::string GetSkinFile() override {
    return "<Window size=\"320,200\"><VerticalLayout bkcolor=\"#FF000000\">"
           "<WkeWebkit name=\"Webkit\" alpha=\"255\"/></VerticalLayout></Window>";
  }
};

TEST(WkeWebkitUIEngine, KitWindowShowsThePageThroughTheControl) {
  CWkeWrapper engine;
  g_wkeWrapper = &engine;
  ASSERT_TRUE(StartWebEngine(engine, LANTERNA_DIST_DIR, Settings::Defaults()));
  {
    WebWindow window;
    ASSERT_NE(window.Create(0, "web"), 0u);
    auto* control = static_cast<CWkeWebkitUI*>(window.GetPaintManagerUI().FindControl("Webkit"));
    ASSERT_NE(control, nullptr);
    // The static_cast above is only right if GetInterface("WkeWebkit") returns the control itself.
    ASSERT_EQ(control->GetInterface("WkeWebkit"), control);
    std::u16string html = u"<body style='margin:0;background:#336699'></body>";
    engine.wkeLoadHTMLW(control->GetWebView(), html.c_str());
    ASSERT_TRUE(RunUntil([&] { return !window.finished.empty(); }));
    const auto file = std::filesystem::temp_directory_path() /
                      ("web-render-" + std::to_string(getpid()) + ".png");
    // The repaint timer copies the view into the window; render until the page shows.
    bool shown = RunUntil([&] {
      std::string error;
      if (!RenderWindowToPng(window, file, &error))
        return false;
      GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
      if (!image)
        return false;
      // The row is offset by the rowstride and the column by the channels per pixel; the first
      // three bytes are red, green and blue.
      const guchar* p = gdk_pixbuf_get_pixels(image) + 100 * gdk_pixbuf_get_rowstride(image) +
                        160 * gdk_pixbuf_get_n_channels(image);
      bool page = p[0] == 0x33 && p[1] == 0x66 && p[2] == 0x99;
      g_object_unref(image);
      return page;
    });
    std::filesystem::remove(file);
    EXPECT_TRUE(shown);
    // The window is destroyed inside the scope, before StopWebEngine.
    window.DestroyWindow();
  }
  StopWebEngine(engine);
  g_wkeWrapper = nullptr;
}

}  // namespace
}  // namespace lanterna
