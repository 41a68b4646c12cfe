/*
 * Tests the main frame window against a live app context: its title and skin controls, the exit
 * prompt on close (declined, timed out and confirmed), hiding instead of asking when noClose is
 * set, the minimise-then-restore wake on WM_COPYDATA 2024, the blocked caption maximise, page
 * selection and rendering to a PNG. The fixture installs the app context before it builds the
 * window and clears it after the window is destroyed. RecordingFrame logs each WM_SYSCOMMAND
 * before passing it on. AnswerPrompt polls through a GLib timeout, so the prompt's own modal loop
 * is what answers it.
 */
#include "client/ui/frame_wnd.h"

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/app_context.h"
#include "client/kit/clock.h"
#include "client/kit/containers.h"
#include "client/kit/control.h"
#include "client/kit/render.h"
#include "client/ui/frame_messages.h"
#include "client/ui/message_dlg.h"

namespace lanterna {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Records the system commands the window receives.
class RecordingFrame : public CFrameWnd {
 public:
  // Every WM_SYSCOMMAND wParam in arrival order, taken before the base class handles it; tests
  // clear it before the step they check.
  std::vector<WPARAM> commands;
  bool trayHost = true;  // as if a tray host showed the icon
  // Tests decide here whether a tray host exists, without any D-Bus session behind it.
  bool HasTrayHost() const override { return trayHost; }

 protected:
  // Records and then always delegates, so the window still behaves as the real one does.
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
    if (msg == WM_SYSCOMMAND)
      commands.push_back(wParam);
    return CFrameWnd::HandleCustomMessage(msg, wParam, lParam, handled);
  }
};

class FrameWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetApp(&app_);
    // CreateMainWindow reads the app context set just before it; if the build fails, the skin
    // error becomes the failure message.
    ASSERT_NE(frame_.CreateMainWindow(), 0u) << frame_.GetSkinError();
    // The handle is kept so IsWindow can still check it after the frame has destroyed its window.
    hwnd_ = frame_.GetHWND();
  }
  void TearDown() override {
    // A test that confirmed the exit has already destroyed the window.
    if (IsWindow(hwnd_))
      frame_.DestroyWindow();
    SetApp(nullptr);
  }
  // Answers the exit prompt as soon as it is up.
  void AnswerPrompt(bool confirm) {
    confirm_ = confirm;
    // Polled every 5 ms from the GLib main loop, which keeps running while the prompt's modal loop
    // waits, so the answer comes from inside the prompt.
    g_timeout_add(5, &FrameWndTest::TryAnswer, this);
  }
  static gboolean TryAnswer(gpointer self) {
    CMessage* prompt = CMessage::Topmost();
    if (prompt == nullptr)
      return G_SOURCE_CONTINUE;
    EXPECT_EQ(prompt->GetText(), u"您确定退出程序吗 ？");
    EXPECT_EQ(prompt->GetMode(), CMessage::kPrompt);
    // The two answers take different routes, a posted key for a confirm and a direct Close for a
    // decline; the tests then check that the window goes only after a confirm.
    if (static_cast<FrameWndTest*>(self)->confirm_) {
      PostMessage(prompt->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
    } else {
      prompt->Close(7);
    }
    // Removing the source answers one prompt only; a later prompt in the same test gets no answer
    // from it.
    return G_SOURCE_REMOVE;
  }

  bool confirm_ = false;
  AppContext app_{{u"prog"}, Settings::Defaults()};
  RecordingFrame frame_;
  HWND hwnd_ = 0;
};

TEST_F(FrameWndTest, TitleAndSkin) {
  EXPECT_EQ(frame_.GetWindowText(), "Lanterna3.0");
  EXPECT_EQ(MainFrame(), &frame_);
  EXPECT_TRUE(frame_.IsVisible());
  for (const char* name : {"closebtn", "minbtn", "menubtn", "RightTablayout", "Loading"}) {
    EXPECT_NE(frame_.GetPaintManagerUI().FindControl(name), nullptr) << name;
  }
}

TEST_F(FrameWndTest, ExitPromptDeclinedKeepsTheWindow) {
  AnswerPrompt(false);
  // OnCloseButton returns after the prompt's modal loop ends, so the check below sees the final
  // outcome.
  frame_.OnCloseButton();
  EXPECT_TRUE(IsWindow(hwnd_));

  // The prompt timing out is not a yes either.
  kit::ManualClock clock;
  PostMessage(hwnd_, ConfirmExit);
  PostToUiThread([&] { clock.Advance(seconds(31)); });  // runs inside the prompt's loop
  PumpPendingMessages();
  EXPECT_TRUE(IsWindow(hwnd_));
}

TEST_F(FrameWndTest, ExitPromptConfirmedDestroysTheWindow) {
  AnswerPrompt(true);
  // SendMessage is synchronous: the prompt runs and is answered before it returns.
  frame_.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(hwnd_));
  // Once the main window is destroyed, MainFrame returns null.
  EXPECT_EQ(MainFrame(), nullptr);
}

TEST_F(FrameWndTest, NoCloseHidesInsteadOfAsking) {
  // With noClose and the tray host that RecordingFrame reports, both the close button and SC_CLOSE
  // hide the window.
  app_.client->noClose = true;
  CPaintManagerUI& pm = frame_.GetPaintManagerUI();
  pm.SendNotify(pm.FindControl("closebtn"), "click");
  EXPECT_TRUE(IsWindow(hwnd_));
  EXPECT_FALSE(frame_.IsVisible());
  EXPECT_EQ(CMessage::Topmost(), nullptr) << "nothing is asked";

  frame_.ShowWindow(true);
  // The system close command takes the same hide path as the close button.
  frame_.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindow(hwnd_));
  EXPECT_FALSE(frame_.IsVisible());
}

TEST_F(FrameWndTest, WakeMinimisesAndRestoresAfter100Ms) {
  kit::ManualClock clock;
  frame_.ShowWindow(false);  // hidden in the tray: a wake shows it again
  frame_.commands.clear();
  // 2024 is the wake code; with any other wParam, such as 7 below, no command is recorded.
  frame_.SendMessage(WM_COPYDATA, 2024, 0);
  EXPECT_TRUE(frame_.IsVisible());
  EXPECT_EQ(frame_.commands, std::vector<WPARAM>{SC_MINIMIZE});
  // The restore comes at exactly 100 ms: nothing at 99 ms, SC_RESTORE at 100 ms.
  clock.Advance(milliseconds(99));
  EXPECT_EQ(frame_.commands.size(), 1u);
  clock.Advance(milliseconds(1));
  EXPECT_EQ(frame_.commands, (std::vector<WPARAM>{SC_MINIMIZE, SC_RESTORE}));
  clock.Advance(milliseconds(500));
  EXPECT_EQ(frame_.commands.size(), 2u) << "timer 2 fires once";

  frame_.SendMessage(WM_COPYDATA, 7, 0);
  EXPECT_EQ(frame_.commands.size(), 2u) << "other data is ignored";
}

TEST_F(FrameWndTest, CaptionDoubleClickNeverMaximises) {
  // Pending messages are pumped afterwards, so a maximise queued by the command would already have
  // run.
  frame_.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE_CAPTION, 0);
  PumpPendingMessages();
  EXPECT_FALSE(frame_.IsMaximized());
}

TEST_F(FrameWndTest, SelectPageBelow100) {
  auto* tabs =
      dynamic_cast<CTabLayoutUI*>(frame_.GetPaintManagerUI().FindControl("RightTablayout"));
  ASSERT_NE(tabs, nullptr);
  // wParam is the tab index: 100 is ignored and the selection stays at 1, while 0 and 1 are taken.
  frame_.SendMessage(SelectPage, 1, 0);
  EXPECT_EQ(tabs->GetCurSel(), 1);
  frame_.SendMessage(SelectPage, 100, 0);
  EXPECT_EQ(tabs->GetCurSel(), 1);
  frame_.SendMessage(SelectPage, 0, 0);
  EXPECT_EQ(tabs->GetCurSel(), 0);
}

TEST_F(FrameWndTest, Renders) {
  const std::filesystem::path file = std::filesystem::path(LANTERNA_RENDER_DIR) / "ReleaseDlg.png";
  // The render folder may not exist yet.
  std::filesystem::create_directories(file.parent_path());
  std::string error;
  EXPECT_TRUE(RenderWindowToPng(frame_, file, &error)) << error;
  // More than 1000 bytes rules out an empty or nearly empty PNG.
  EXPECT_GT(std::filesystem::file_size(file), 1000u);
}

}  // namespace
}  // namespace lanterna
