#include "client/ui/menu_dlg.h"

#include <cairo.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/app_context.h"
#include "client/kit/control.h"
#include "client/kit/render.h"
#include "client/kit/testing/x_user.h"
#include "client/platform/testing/main_loop.h"
#include "client/ui/frame_messages.h"
#include "client/ui/frame_wnd.h"

namespace lanterna {
namespace {

namespace fs = std::filesystem;

// The main window, keeping the menu's messages instead of acting on them.
class MenuTargetFrame : public CFrameWnd {
 public:
  std::vector<UINT> received;
  bool menuWasOpen = false;  // a menu was still up when a message came
  bool HasTrayHost() const override { return false; }

 protected:
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
    if (msg == OpenOptions || msg == OpenAgreement || msg == ConfirmExit) {
      received.push_back(msg);
      menuWasOpen = menuWasOpen || CMenuDlg::Current() != nullptr;
      handled = true;
      return 0;
    }
    return CFrameWnd::HandleCustomMessage(msg, wParam, lParam, handled);
  }
};

class MenuDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApp(&app_);
    ASSERT_NE(frame_.CreateMainWindow(), 0u) << frame_.GetSkinError();
    button_ = frame_.GetPaintManagerUI().FindControl("menubtn");
    ASSERT_NE(button_, nullptr);
  }
  void TearDown() override {
    if (CMenuDlg* menu = CMenuDlg::Current())
      menu->DestroyWindow();
    if (frame_.IsWindow())
      frame_.DestroyWindow();
    SetApp(nullptr);
  }
  // The menu as a click on "menubtn" opens it.
  CMenuDlg* OpenMenu() {
    CPaintManagerUI& pm = frame_.GetPaintManagerUI();
    pm.SendNotify(button_, "click");
    return CMenuDlg::Current();
  }
  // Where the menu should drop down: under the button, left-aligned.
  UiPoint Anchor() {
    const UiRect pos = button_->GetPos();
    return frame_.ClientToScreen(UiPoint{pos.left, pos.bottom});
  }
  // Waits until the menu is up: it sits under the button and has the focus. Its
  // focus arrives from the X server some time after it opens; until then the
  // main window's own focus changes are still under way. A menu that closed
  // meanwhile (another window took the focus) fails here, not later through a
  // pointer to a menu that is gone.
  ::testing::AssertionResult WaitUntilOpen(HWND handle) {
    const UiPoint anchor = Anchor();
    const bool open = testing::RunUntil(
        [&] {
          CMenuDlg* menu = CMenuDlg::Current();
          if (menu == nullptr || menu->GetHWND() != handle)
            return false;
          const UiRect rc = menu->GetWindowRect();
          return rc.left == anchor.x && rc.top == anchor.y &&
                 gtk_window_has_toplevel_focus(menu->GetGtkWindow()) != FALSE;
        },
        5000);
    if (open)
      return ::testing::AssertionSuccess();
    if (!IsWindow(handle))
      return ::testing::AssertionFailure() << "the menu closed before it was up";
    return ::testing::AssertionFailure() << "the menu is not under menubtn with the focus";
  }

  AppContext app_{{u"prog"}, Settings::Defaults()};
  MenuTargetFrame frame_;
  CControlUI* button_ = nullptr;
};

TEST_F(MenuDlgTest, EachItemPostsItsMessageAndCloses) {
  struct Case {
    const char* item;
    UINT message;
  };
  for (const Case& c : {Case{"OpenOption", OpenOptions}, Case{"OpenLicense", OpenAgreement},
                        Case{"MenuClose", ConfirmExit}}) {
    SCOPED_TRACE(c.item);
    frame_.received.clear();
    CMenuDlg* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    const HWND handle = menu->GetHWND();
    EXPECT_EQ(menu->GetWindowText(), "menu");
    ASSERT_TRUE(WaitUntilOpen(handle)) << "drops down under menubtn";
    CPaintManagerUI& pm = menu->GetPaintManagerUI();
    CControlUI* item = pm.FindControl(c.item);
    ASSERT_NE(item, nullptr);
    pm.SendNotify(item, "click");
    EXPECT_TRUE(frame_.received.empty()) << "posted, not sent";
    PumpPendingMessages();
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(frame_.received, std::vector<UINT>{c.message});
    EXPECT_FALSE(frame_.menuWasOpen) << "the menu is gone before the main window acts";
  }
}

// The client runs its main window modally, and a modal GTK window takes the
// input of the windows of its group: a real click (XTest) must still choose an
// item of the menu.
TEST_F(MenuDlgTest, ARealClickReachesTheMenuWhileTheMainWindowRunsModally) {
  xuser::Desktop desktop;
  ASSERT_TRUE(desktop.Usable()) << "an X display with XTest is needed (run under Xvfb)";
  gtk_window_set_modal(frame_.GetGtkWindow(), TRUE);  // as its modal run does
  CMenuDlg* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  const HWND handle = menu->GetHWND();
  ASSERT_TRUE(WaitUntilOpen(handle));
  const UiRect window = menu->GetWindowRect();
  const UiRect item = menu->GetPaintManagerUI().FindControl("OpenOption")->GetPos();
  desktop.ClickAt(window.left + (item.left + item.right) / 2,
                  window.top + (item.top + item.bottom) / 2);
  EXPECT_TRUE(testing::RunUntil([&] { return !frame_.received.empty(); }, 5000));
  gtk_window_set_modal(frame_.GetGtkWindow(), FALSE);
  EXPECT_EQ(frame_.received, std::vector<UINT>{OpenOptions});
  EXPECT_FALSE(IsWindow(handle));
}

TEST_F(MenuDlgTest, ClickOutsideClosesWithoutAction) {
  CMenuDlg* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  const HWND handle = menu->GetHWND();
  ASSERT_TRUE(WaitUntilOpen(handle)) << "the menu takes the focus when it opens";
  // A click on the main window moves the focus there.
  frame_.BringToFront();
  EXPECT_TRUE(testing::RunUntil([&] { return !IsWindow(handle); }, 5000));
  PumpPendingMessages();
  EXPECT_TRUE(frame_.received.empty());
  EXPECT_TRUE(frame_.IsWindow());
}

TEST_F(MenuDlgTest, OtherNamesDoNothing) {
  CMenuDlg* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  CPaintManagerUI& pm = menu->GetPaintManagerUI();
  pm.SendNotify(pm.FindControl("OpenOption"), "hover");
  EXPECT_EQ(CMenuDlg::Current(), menu);
  PumpPendingMessages();
  EXPECT_TRUE(frame_.received.empty());
}

// The main window with the menu open, as one picture.
TEST_F(MenuDlgTest, RendersOpenUnderTheButton) {
  const fs::path dir = fs::path(LANTERNA_RENDER_DIR);
  fs::create_directories(dir);
  // The pictures taken on the way are this test's own (a copy of the test that
  // runs at the same time writes the same names in the renderings).
  struct WorkDir {
    fs::path path = fs::temp_directory_path() / ("menu_render_" + std::to_string(getpid()));
    WorkDir() { fs::create_directories(path); }
    ~WorkDir() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } workDir;
  const fs::path& work = workDir.path;
  CMenuDlg* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  const HWND handle = menu->GetHWND();
  // Pictured once it is up: rendering runs the main loop, which would otherwise
  // deliver the focus changes of the opening in the middle of it.
  ASSERT_TRUE(WaitUntilOpen(handle));
  // No page has hidden the loading ring here: the title bar keeps its height.
  const UiRect titleBar = frame_.GetPaintManagerUI().FindControl("TitleBar")->GetPos();
  EXPECT_EQ(titleBar.bottom - titleBar.top, 40);
  std::string error;
  EXPECT_TRUE(RenderWindowToPng(frame_, work / "main-window.png", &error)) << error;
  ASSERT_TRUE(IsWindow(handle)) << "the menu closed while the main window was pictured";
  EXPECT_TRUE(RenderWindowToPng(*menu, work / "Menu.png", &error)) << error;
  ASSERT_TRUE(IsWindow(handle)) << "the menu closed while it was pictured";
  cairo_surface_t* main = cairo_image_surface_create_from_png((work / "main-window.png").c_str());
  cairo_surface_t* popup = cairo_image_surface_create_from_png((work / "Menu.png").c_str());
  ASSERT_EQ(cairo_surface_status(main), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_surface_status(popup), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_surface_write_to_png(popup, (dir / "Menu.png").c_str()), CAIRO_STATUS_SUCCESS);
  // The menu is a window of its own: where it reaches past the main window
  // the picture grows.
  const UiRect pos = button_->GetPos();
  const int width = std::max(cairo_image_surface_get_width(main),
                             pos.left + cairo_image_surface_get_width(popup));
  const int height = std::max(cairo_image_surface_get_height(main),
                              pos.bottom + cairo_image_surface_get_height(popup));
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(picture);
  cairo_set_source_surface(cr, main, 0, 0);
  cairo_paint(cr);
  cairo_set_source_surface(cr, popup, pos.left, pos.bottom);
  cairo_paint(cr);
  cairo_destroy(cr);
  EXPECT_EQ(cairo_surface_write_to_png(picture, (dir / "ReleaseDlg-menu-open.png").c_str()),
            CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(picture);
  cairo_surface_destroy(popup);
  cairo_surface_destroy(main);
}

}  // namespace
}  // namespace lanterna
