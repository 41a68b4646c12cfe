// The main window with the real web engine against the demo store: the store
// view moves from the loading page to the store's "/game/" page, and the
// window's rendering shows that page (kept in the build tree for people to look at).
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "client/frames/web_frame.h"
#include "client/kit/gif_anim.h"
#include "client/kit/paint_manager.h"
#include "client/kit/render.h"
#include "client/platform/text.h"
#include "client/ui/frame_wnd.h"
#include "client/ui/testing/store_session.h"
#include "client/web/wke_webkit_ui.h"
#include "client/web/wke_wrapper.h"

#include "client/web/testing/lsan_options.h"

namespace lanterna {
namespace {

// Records the loads the store view finishes and wakes the test on each.
class StoreFrame : public CFrameWnd {
 public:
  StoreFrame() : loop(g_main_loop_new(nullptr, FALSE)) {}
  ~StoreFrame() override { g_main_loop_unref(loop); }
  std::vector<std::pair<std::string, int>> finished;
  GMainLoop* const loop;

 protected:
  // The login flow's frame is answered at once: closed without signing in.
  int RunLoginFrame() override { return 0; }
  void OnLoadingFinish(CWkeWebkitUI*, const wkeWChar* url, wkeLoadingResult result,
                       const wkeWChar*) override {
    finished.push_back({WideToUtf8(url), result});
    g_main_loop_quit(loop);
  }
};

// How many pixels of the rectangle differ from the colour (RGB).
int PixelsNotOf(GdkPixbuf* image, const UiRect& area, guint32 rgb) {
  const int channels = gdk_pixbuf_get_n_channels(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  const guchar* pixels = gdk_pixbuf_get_pixels(image);
  const int right = std::min<int>(area.right, gdk_pixbuf_get_width(image));
  const int bottom = std::min<int>(area.bottom, gdk_pixbuf_get_height(image));
  int count = 0;
  for (int y = std::max<int>(area.top, 0); y < bottom; ++y) {
    for (int x = std::max<int>(area.left, 0); x < right; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      const guint32 colour = (guint32{p[0]} << 16) | (guint32{p[1]} << 8) | p[2];
      count += colour != rgb;
    }
  }
  return count;
}

// Evaluates a script in a view's page; its text result ("" when not a string).
std::string EvalIn(CWkeWebkitUI* view, const char* script) {
  CWkeWrapper& engine = *g_wkeWrapper;
  jsExecState es = engine.wkeGlobalExec(view->GetWebView());
  const jsValue value = engine.jsEval(es, script);
  return engine.jsIsString(value) ? engine.jsToTempString(es, value) : std::string();
}

// Renders a window until the rectangle shows more than its background colour;
// how many pixels differ.
int RenderUntilShown(CWindowWnd& window, GMainLoop* loop, const std::filesystem::path& file,
                     const UiRect& area, guint32 background) {
  std::filesystem::create_directories(file.parent_path());
  int content = 0;
  for (int i = 0; i < 150 && content <= area.Width() * area.Height() / 100; ++i) {
    uitest::RunLoopWithin(loop, 100);
    if (!RenderWindowToPng(window, file, nullptr))
      continue;
    GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
    if (image == nullptr)
      continue;
    content = PixelsNotOf(image, area, background);
    g_object_unref(image);
  }
  return content;
}

TEST(FrameWndStore, MainWindowShowsTheStorePage) {
  uitest::StoreSession session(LANTERNA_DIST_DIR);
  ASSERT_TRUE(session.Started());
  {
    StoreFrame frame;
    ASSERT_NE(frame.CreateMainWindow(), 0u) << frame.GetSkinError();
    ASSERT_NE(frame.StoreView(), nullptr);
    const std::string game = session.GameUrl();

    // The loading page, then the game page with its time stamp.
    auto gameLoaded = [&] {
      for (const auto& [url, result] : frame.finished) {
        if (url.rfind(game + "?_=", 0) == 0 && result == WKE_LOADING_SUCCEEDED)
          return true;
      }
      return false;
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!gameLoaded() && std::chrono::steady_clock::now() < end)
      uitest::RunLoopWithin(frame.loop, 1000);
    ASSERT_TRUE(gameLoaded()) << session.Store().Output();
    EXPECT_EQ(frame.finished.front(), std::make_pair(std::string("about:blank"), 0));

    // The repaint timer copies the view into the window: render until the store
    // area shows more than the loading page's background.
    const UiRect area = frame.StoreView()->GetPos();
    const int areaPixels = area.Width() * area.Height();
    ASSERT_GT(areaPixels, 0);
    const std::filesystem::path file =
        std::filesystem::path(LANTERNA_RENDER_DIR) / "MainWindowStore.png";
    const int content = RenderUntilShown(frame, frame.loop, file, area, 0x202126);
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    EXPECT_GT(content, areaPixels / 100) << "the store area shows only its background: " << file;
    frame.DestroyWindow();
  }
}

// The store front in the client: once the catalogue is up the page hands it over,
// offers to sign in and stops the title bar's animation; a game's
// card opens its details in a web dialog whose "buy" closes it with "done".
TEST(FrameWndStore, StoreFrontStopsTheAnimationAndShowsDetails) {
  uitest::StoreSession session(LANTERNA_DIST_DIR);
  ASSERT_TRUE(session.Started());
  {
    StoreFrame frame;
    ASSERT_NE(frame.CreateMainWindow(), 0u) << frame.GetSkinError();
    auto* loading = dynamic_cast<CGifAnimUI*>(frame.GetPaintManagerUI().FindControl("Loading"));
    CControlUI* bar = frame.GetPaintManagerUI().FindControl("LoadingBar");
    ASSERT_NE(loading, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(loading->IsPlaying());

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (loading->IsPlaying() && std::chrono::steady_clock::now() < end)
      uitest::RunLoopWithin(frame.loop, 200);
    EXPECT_FALSE(loading->IsPlaying()) << session.Store().Output();
    EXPECT_FALSE(bar->IsVisible());
    // The catalogue reached the client; nobody is signed in.
    EXPECT_EQ(session.Context().store.code, 200u);
    EXPECT_FALSE(session.Context().store.items.empty());
    const auto shown = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (EvalIn(frame.StoreView(), "document.getElementById('account').textContent") !=
               "登录 / 注册" &&
           std::chrono::steady_clock::now() < shown)
      uitest::RunLoopWithin(frame.loop, 100);
    EXPECT_EQ(EvalIn(frame.StoreView(), "document.getElementById('account').textContent"),
              "登录 / 注册");

    // The rendering is taken once the covers have arrived and the view has repainted.
    const auto pictures = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (EvalIn(frame.StoreView(),
                  "String(Array.prototype.every.call(document.images,"
                  " function (i) { return i.complete; }))") != "true" &&
           std::chrono::steady_clock::now() < pictures)
      uitest::RunLoopWithin(frame.loop, 100);
    uitest::RunLoopWithin(frame.loop, 300);
    const UiRect area = frame.StoreView()->GetPos();
    const std::filesystem::path file =
        std::filesystem::path(LANTERNA_RENDER_DIR) / "MainWindowStoreReady.png";
    EXPECT_GT(RenderUntilShown(frame, frame.loop, file, area, 0x202126),
              area.Width() * area.Height() / 100)
        << file;

    // A card opens the game's details over the store; its "buy" ends the dialog with 1.
    static struct Details {
      std::string page;
      int rendered = 0;
      bool bought = false;
    } details;
    details = {};
    g_timeout_add(
        50,
        [](gpointer) -> gboolean {
          CWebFrame* dialog = CWebFrame::Topmost();
          if (dialog == nullptr || dialog->WebView() == nullptr ||
              EvalIn(dialog->WebView(),
                     "String(document.getElementById('game') &&"
                     " !document.getElementById('game').hidden)") != "true")
            return G_SOURCE_CONTINUE;
          details.page = EvalIn(dialog->WebView(), "location.href");
          GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
          const UiRect body = dialog->WebView()->GetPos();
          details.rendered = RenderUntilShown(
              *dialog, loop, std::filesystem::path(LANTERNA_RENDER_DIR) / "StoreDetailsDialog.png",
              body, 0x202126);
          g_main_loop_unref(loop);
          details.bought = true;
          EvalIn(dialog->WebView(), "document.getElementById('buy').click(), ''");
          return G_SOURCE_REMOVE;
        },
        nullptr);
    EXPECT_EQ(EvalIn(frame.StoreView(),
                     "document.querySelector('.card').click(), String(typeof OnDetailsClosed)"),
              "function");
    EXPECT_TRUE(details.bought);
    EXPECT_NE(details.page.find("/static/detail.html?id="), std::string::npos) << details.page;
    EXPECT_GT(details.rendered, 0);
    EXPECT_TRUE(IsWindowEnabled(frame.GetHWND()));
    frame.DestroyWindow();
  }
}

}  // namespace
}  // namespace lanterna
