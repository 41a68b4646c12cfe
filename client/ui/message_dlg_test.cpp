/*
 * Drives real dialogs through every way of closing them and checks each answer. It also checks
 * that the dialog closes itself under a manual clock, that the text appears in "Output", that both
 * skins render, and the answer when no skin can be loaded. Actions are queued before ShowModal so
 * that they run inside its modal loop.
 */
#include "client/ui/message_dlg.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "client/kit/clock.h"
#include "client/kit/control.h"
#include "client/kit/paint_manager.h"
#include "client/kit/render.h"

namespace lanterna {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Clicks a control of an open dialog the way the kit reports a click.
void Click(HWND dialog, const std::string& name) {
  // The click is posted rather than sent, so it lands once ShowModal's loop runs. The handle is
  // looked up again because the window may already be gone.
  PostToUiThread([dialog, name] {
    if (auto* window = dynamic_cast<CMessage*>(FromHandle(dialog))) {
      CPaintManagerUI& pm = window->GetPaintManagerUI();
      if (CControlUI* control = pm.FindControl(name))
        pm.SendNotify(control, "click");
    }
  });
}

TEST(MessageDlgTest, ResultsOfEveryWayToCloseIt) {
  struct Case {
    int mode;
    std::string action;  // a control name or "escape"
    int result;
  } cases[] = {
      {CMessage::kPrompt, "confirm_btn", 6},  {CMessage::kPrompt, "cancel_btn", 7},
      {CMessage::kPrompt, "closebtn", 7},     {CMessage::kPrompt, "escape", 6},
      {CMessage::kMessage, "confirm_btn", 6}, {CMessage::kMessage, "closebtn", 7},
      {CMessage::kMessage, "escape", 6},
  };
  // The message skin has a single button, so its rows have no cancel_btn case. Escape confirms in
  // both modes.
  for (const Case& c : cases) {
    CMessage* dialog = CMessage::Open(0, c.mode, u"text");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(CMessage::Topmost(), dialog);
    const HWND hwnd = dialog->GetHWND();
    if (c.action == "escape") {
      // Queued before ShowModal, so the modal loop delivers it to HandleMessage.
      PostMessage(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    } else {
      Click(hwnd, c.action);
    }
    EXPECT_EQ(dialog->ShowModal(), c.result) << c.mode << " " << c.action;
    // The object is deleted once its window is gone, so from here on only the saved handle is
    // checked. A null Topmost shows that OnFinalMessage emptied the list.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(CMessage::Topmost(), nullptr);
  }
}

TEST(MessageDlgTest, ClosesItselfWith7AfterThirtyWholeSeconds) {
  // The clock is created before Open so the dialog takes its start time from this manual clock.
  kit::ManualClock clock;
  CMessage* dialog = CMessage::Open(0, CMessage::kPrompt, u"您确定退出程序吗 ？");
  ASSERT_NE(dialog, nullptr);
  const HWND hwnd = dialog->GetHWND();
  bool openAt30 = false;
  bool openAt30_9 = false;
  // This runs inside the modal loop. At 30 s, and at 30.9 s after pumping, the window still
  // exists. The last 100 ms reach 31 s, after which the loop ends with 7.
  PostToUiThread([&] {
    clock.Advance(seconds(30));
    openAt30 = IsWindow(hwnd);
    clock.Advance(milliseconds(900));
    PumpPendingMessages();
    openAt30_9 = IsWindow(hwnd);
    clock.Advance(milliseconds(100));
  });
  EXPECT_EQ(dialog->ShowModal(), 7);
  EXPECT_TRUE(openAt30);
  EXPECT_TRUE(openAt30_9) << "30.9 s are 30 whole seconds";
}

TEST(MessageDlgTest, ShowPromptDlgLeftAloneIsNotConfirmed) {
  kit::ManualClock clock;
  // Both calls share one clock. Each posted advance of 31 s passes the 30-second limit while its
  // dialog is modal.
  PostToUiThread([&] { clock.Advance(seconds(31)); });
  EXPECT_EQ(ShowPromptDlg(0, std::string_view("left alone")), 7);
  PostToUiThread([&] { clock.Advance(seconds(31)); });
  EXPECT_EQ(ShowMessageDlg(0, u"left alone"), 7);
}

TEST(MessageDlgTest, TheTextIsShownInOutput) {
  CMessage* dialog = CMessage::Open(0, CMessage::kMessage, u"链接服务器失败，请检查您的网络！");
  ASSERT_NE(dialog, nullptr);
  CControlUI* output = dialog->GetPaintManagerUI().FindControl("Output");
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->GetText(), "链接服务器失败，请检查您的网络！");
  // The dialog was never shown, so its window is destroyed here to let the object delete itself.
  dialog->DestroyWindow();
}

TEST(MessageDlgTest, RendersOfBothSkins) {
  const std::filesystem::path dir = LANTERNA_RENDER_DIR;
  std::filesystem::create_directories(dir);
  struct Case {
    int mode;
    const char* file;
  } cases[] = {{CMessage::kMessage, "MessageDlg.png"}, {CMessage::kPrompt, "PromptDlg.png"}};
  for (const Case& c : cases) {
    CMessage* dialog =
        CMessage::Open(0, c.mode, u"系统信息已复制到剪切板中，请在客服对话中粘贴即可!");
    ASSERT_NE(dialog, nullptr);
    std::string error;
    EXPECT_TRUE(RenderWindowToPng(*dialog, dir / c.file, &error)) << error;
    // More than 1000 bytes serves as a rough check that something was drawn.
    EXPECT_GT(std::filesystem::file_size(dir / c.file), 1000u) << c.file;
    dialog->DestroyWindow();
  }
}

TEST(MessageDlgTest, MissingSkinAnswers7WithoutAWindow) {
  const auto skins = CPaintManagerUI::GetResourcePath();
  // The process id keeps test processes that run in parallel from sharing the empty folder.
  const auto empty =
      std::filesystem::temp_directory_path() / ("lanterna-noskin-" + std::to_string(getpid()));
  std::filesystem::create_directories(empty);
  CPaintManagerUI::SetResourcePath(empty);
  EXPECT_EQ(ShowMessageDlg(0, std::string_view("x")), 7);
  // EXPECT does not return, so the resource path is restored even when the check fails.
  CPaintManagerUI::SetResourcePath(skins);
  std::filesystem::remove_all(empty);
}

}  // namespace
}  // namespace lanterna
