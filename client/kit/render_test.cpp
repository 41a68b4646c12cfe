// A window rendered to a PNG without being shown.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "client/kit/kit_test_support.h"
#include "client/kit/render.h"

namespace lanterna {
namespace {

// Reads the first three channels of pixel (x, y) as 0xRRGGBB and ignores any alpha; the row stride
// is used because rows may be padded past width times channels.
std::uint32_t PixelAt(GdkPixbuf* pixbuf, int x, int y) {
  const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                    x * gdk_pixbuf_get_n_channels(pixbuf);
  return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
}

// The window is created but never shown, yet the snapshot must hold its laid-out skin at 360 by
// 200 and leave the window hidden.
TEST(RenderTest, HiddenWindowRendersItsSkin) {
  kittest::UseTestSkins();
  kittest::TestWindow window;
  ASSERT_NE(window.Create(0, "render"), 0u);
  // The process id keeps concurrent test runs from writing the same file.
  auto file = std::filesystem::temp_directory_path() /
              ("kit-render-" + std::to_string(::getpid()) + ".png");
  std::string error;
  ASSERT_TRUE(RenderWindowToPng(window, file, &error)) << error;
  EXPECT_FALSE(window.IsVisible());

  GdkPixbuf* image = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(image), 360);
  EXPECT_EQ(gdk_pixbuf_get_height(image), 200);
  EXPECT_EQ(PixelAt(image, 4, 2), 0x202126u);    // title bar colour
  EXPECT_EQ(PixelAt(image, 340, 8), 0xFF0000u);  // close button: normal image (red half, scaled)
  EXPECT_EQ(PixelAt(image, 4, 100), 0xF4F4F4u);  // page background
  EXPECT_EQ(PixelAt(image, 4, 199), 0xFFFFFFu);  // footer
  auto* surface =
      static_cast<kittest::TestSurface*>(window.GetPaintManagerUI().FindControl("Surface"));
  // paints shows the custom control's drawing ran during the snapshot; its colour is then sampled
  // just inside its own rectangle.
  EXPECT_GT(surface->paints, 0);
  UiRect pos = surface->GetPos();
  EXPECT_EQ(PixelAt(image, pos.left + 2, pos.top + 2), 0x0000FFu);
  g_object_unref(image);
  std::filesystem::remove(file);

  // The content is back in the window afterwards.
  EXPECT_NE(gtk_bin_get_child(GTK_BIN(window.GetGtkWindow())), nullptr);
  // A missing directory makes only the PNG write fail, and that happens after the content is back
  // in the window.
  EXPECT_FALSE(RenderWindowToPng(window, "/nonexistent-dir/x.png", &error));
  EXPECT_NE(error.find("cannot write PNG"), std::string::npos);
  window.DestroyWindow();
}

}  // namespace
}  // namespace lanterna
