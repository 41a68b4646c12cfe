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

#include "client/kit/paint_manager.h"
#include "client/kit/render.h"
#include "client/platform/text.h"
#include "client/ui/frame_wnd.h"
#include "client/ui/testing/store_session.h"
#include "client/web/wke_webkit_ui.h"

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
    std::filesystem::create_directories(file.parent_path());
    int content = 0;
    std::string error;
    for (int i = 0; i < 150 && content <= areaPixels / 100; ++i) {
      uitest::RunLoopWithin(frame.loop, 100);
      error.clear();
      if (!RenderWindowToPng(frame, file, &error))
        continue;
      GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
      if (image == nullptr)
        continue;
      content = PixelsNotOf(image, area, 0x202126);
      g_object_unref(image);
    }
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    EXPECT_GT(content, areaPixels / 100) << "the store area shows only its background: " << file;
    frame.DestroyWindow();
  }
}

}  // namespace
}  // namespace lanterna
