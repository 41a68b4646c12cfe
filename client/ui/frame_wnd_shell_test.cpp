// The main window's title bar, side and tray under Xvfb: every click name, the
// private messages, the support text on the clipboard, the tray's menu through
// the tray facade and the close button with and without a tray host.
#include <glib.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/app_context.h"
#include "client/device/describe_system.h"
#include "client/kit/clock.h"
#include "client/kit/containers.h"
#include "client/kit/control.h"
#include "client/kit/render.h"
#include "client/platform/log.h"
#include "client/platform/testing/main_loop.h"
#include "client/ui/frame_messages.h"
#include "client/ui/frame_wnd.h"
#include "client/ui/message_dlg.h"
#include "client/ui/option_dlg.h"

namespace lanterna {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Test double of the main window: it logs the system commands and poll-timer ticks that pass
// through HandleCustomMessage, lets each test decide whether a tray host exists, and records
// shell-open requests instead of launching anything.
class ShellFrame : public CFrameWnd {
 public:
  std::vector<WPARAM> commands;  // system commands
  int pollTicks = 0;             // timer 1
  bool trayHost = false;
  // HideToTray hides the window only when the tray icon exists and this returns true; otherwise it
  // sends itself SC_MINIMIZE, which the handler below then records.
  bool HasTrayHost() const override { return trayHost; }
  std::vector<std::string> opened;  // what the shell was asked to open
  // Always reports success, so the warning path of CFrameWnd::OpenInShell is never taken here.
  bool OpenInShell(const std::string& utf8) override {
    opened.push_back(utf8);
    return true;
  }

 protected:
  // Records before forwarding to the base class, so the handling is unchanged and the recorded
  // order is the order in which the messages arrived.
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override {
    if (msg == WM_SYSCOMMAND)
      commands.push_back(wParam);
    if (msg == WM_TIMER && wParam == kPollTimer)
      ++pollTicks;
    return CFrameWnd::HandleCustomMessage(msg, wParam, lParam, handled);
  }
};

class FrameShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // BuildSupportText reads App(); with the context set, it writes the hardware, hwid and openid
    // lines instead of three empty lines.
    SetApp(&app_);
    // The embedded LF is kept as it is and followed by CRLF, so the expected support text mixes
    // both line ends.
    app_.client->hardware = "Board: test board\nDisk: test disk_VER_3.0";
    app_.client->hwid = "0123456789abcdef0123456789abcdef";
    app_.client->openid = "token-of-the-signed-in-user";
  }
  // The window is destroyed before the frame object is freed and before the context is cleared, so
  // no window outlives the AppContext it reads.
  void TearDown() override {
    if (frame_ && frame_->IsWindow())
      frame_->DestroyWindow();
    frame_.reset();
    SetApp(nullptr);
  }
  void Create() {
    frame_ = std::make_unique<ShellFrame>();
    ASSERT_NE(frame_->CreateMainWindow(), 0u) << frame_->GetSkinError();
  }
  void Click(const char* name) {
    CPaintManagerUI& pm = frame_->GetPaintManagerUI();
    CControlUI* control = pm.FindControl(name);
    ASSERT_NE(control, nullptr) << name;
    // Sends the control a "click" notification directly, with no pointer event, so controls that
    // are hidden still react.
    pm.SendNotify(control, "click");
  }
  // Yields nullptr if the control is missing or is not a tab layout; callers assert on this.
  CTabLayoutUI* Tabs() {
    return dynamic_cast<CTabLayoutUI*>(frame_->GetPaintManagerUI().FindControl("RightTablayout"));
  }
  // Answers each message or prompt that comes up: with `answer` (6 confirms),
  // keeping its text; the first one is also rendered to `render` when set.
  void AnswerDialogs(int answer, std::optional<fs::path> render = std::nullopt) {
    // The dialog comes up inside the call that shows it, so the answer has to come from a timer
    // that is queued beforehand and polls every 5 ms.
    answer_ = answer;
    render_ = std::move(render);
    g_timeout_add(5, &FrameShellTest::TryAnswer, this);
  }
  // Keeps polling until a message exists, then answers exactly one dialog and removes itself; each
  // further dialog needs another AnswerDialogs call.
  static gboolean TryAnswer(gpointer data) {
    auto* self = static_cast<FrameShellTest*>(data);
    CMessage* dialog = CMessage::Topmost();
    if (dialog == nullptr)
      return G_SOURCE_CONTINUE;
    self->shown_.push_back(WideToUtf8(dialog->GetText()));
    if (self->render_) {
      fs::create_directories(self->render_->parent_path());
      std::string error;
      EXPECT_TRUE(RenderWindowToPng(*dialog, *self->render_, &error)) << error;
      self->render_.reset();
    }
    // A confirmed answer is sent as a posted Escape key press; any other answer closes the dialog
    // directly with that code.
    if (self->answer_ == kMessageConfirmed)
      PostMessage(dialog->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
    else
      dialog->Close(self->answer_);
    return G_SOURCE_REMOVE;
  }
  // GTK hands clipboard text to readers with LF line ends.
  static std::string Lf(std::string text) {
    // Each pass erases only the '\r' and resumes the search at the same index, which now holds the
    // '\n'. For example, "a\r\nb\r\n" becomes "a\nb\n", and lone LFs are left alone.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
      text.erase(at, 1);
    return text;
  }
  static std::string ClipboardText() {
    // Waits in a nested loop for the clipboard owner; when there is no text it returns null, which
    // becomes "".
    gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
  }

  AppContext app_{{u"prog"}, Settings::Defaults()};
  std::unique_ptr<ShellFrame> frame_;
  std::vector<std::string> shown_;
  int answer_ = kMessageDismissed;
  std::optional<fs::path> render_;
};

TEST_F(FrameShellTest, AdviceShownOnlyWithAnAddress) {
  // One window per address: the empty address must hide the button and any other address must show
  // it.
  for (const char* advice : {"", "https://advice.example/"}) {
    SCOPED_TRACE(advice);
    app_.initConfig.advice = advice;
    Create();
    CControlUI* button = frame_->GetPaintManagerUI().FindControl("Advice");
    ASSERT_NE(button, nullptr);
    // Expects the button visible only for a non-empty string.
    EXPECT_EQ(button->IsVisible(), *advice != '\0');
    frame_->DestroyWindow();
  }
}

TEST_F(FrameShellTest, AdviceAndToOpenDirOpenWithTheShell) {
  app_.initConfig.advice = "https://advice.example/form";
  app_.client->downloadDir = u"/srv/games/灯笼";
  Create();
  Click("Advice");
  Click("ToOpenDir");
  // The order follows the clicks; the download folder is passed on unchanged as UTF-8.
  EXPECT_EQ(frame_->opened,
            (std::vector<std::string>{"https://advice.example/form", "/srv/games/灯笼"}));
}

// Clicks 1 to 9 only raise the counter. On the tenth, the increment reaches kSupportClicks, the
// counter resets to 0, and the text is copied before the message is shown.
TEST_F(FrameShellTest, TenthClientVerClickCopiesTheSupportText) {
  Create();
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "before", -1);
  for (int i = 1; i < CFrameWnd::kSupportClicks; ++i)
    Click("ClientVer");
  EXPECT_EQ(ClipboardText(), "before") << "nine clicks copy nothing";

  // Queued before the tenth click because that click shows the message.
  AnswerDialogs(kMessageDismissed, fs::path(LANTERNA_RENDER_DIR) / "ClientVer-message.png");
  Click("ClientVer");
  EXPECT_EQ(shown_, std::vector<std::string>{kSupportCopied});
  const std::string expected =
      "用户数据：\r\nBoard: test board\nDisk: test disk_VER_3.0\r\n"
      "0123456789abcdef0123456789abcdef\r\n"
      "token-of-the-signed-in-user\r\n" +
      WideToUtf8(DescribeSystem()) + "\r\n日志文件：" + DefaultLogFile().string() + "\r\n";
  EXPECT_EQ(BuildSupportText(), expected);
  // The clipboard returns the CRLF text with LF line ends, while the LF taken from the hardware
  // string stays as it was.
  EXPECT_EQ(ClipboardText(), Lf(expected));

  // The eleventh click counts from 1 again.
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "after", -1);
  shown_.clear();
  // After the reset, nine more clicks copy nothing again, and only the twentieth click copies.
  for (int i = 1; i < CFrameWnd::kSupportClicks; ++i)
    Click("ClientVer");
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(ClipboardText(), "after");
  AnswerDialogs(kMessageDismissed);
  Click("ClientVer");
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_EQ(ClipboardText(), Lf(expected));
}

TEST_F(FrameShellTest, SideButtonsSelectPages) {
  Create();
  CTabLayoutUI* tabs = Tabs();
  ASSERT_NE(tabs, nullptr);
  Click("DownloadBar");
  EXPECT_EQ(tabs->GetCurSel(), 1);
  const fs::path file = fs::path(LANTERNA_RENDER_DIR) / "ReleaseDlg-downloads.png";
  fs::create_directories(file.parent_path());
  std::string error;
  EXPECT_TRUE(RenderWindowToPng(*frame_, file, &error)) << error;
  Click("PreviousUI");
  EXPECT_EQ(tabs->GetCurSel(), 0);
  // Each of these buttons is expected to return to page 0 from page 1.
  for (const char* name : {"SingleBar", "GamesBar", "UsageBar", "MultipleBar"}) {
    SCOPED_TRACE(name);
    tabs->SelectItem(1);
    Click(name);
    EXPECT_EQ(tabs->GetCurSel(), 0);
  }
  Click("Title");  // not a button of the window: nothing
  EXPECT_TRUE(frame_->IsWindow());
}

// With the manual clock, 1600 ms fires the 500 ms timer at 500, 1000 and 1500, which gives 3
// ticks.
TEST_F(FrameShellTest, TimerOnePollsEvery500MsUntilDestroyed) {
  kit::ManualClock clock;
  Create();
  clock.Advance(milliseconds(1600));
  EXPECT_EQ(frame_->pollTicks, 3);
  // Destroying the window leaves the object alive, because frame_ still owns it, so the raw
  // pointer stays valid for the check below.
  ShellFrame* frame = frame_.get();
  frame->DestroyWindow();
  clock.Advance(milliseconds(1000));  // a timer left behind would reach a dead window
  EXPECT_EQ(frame->pollTicks, 3);
}

TEST_F(FrameShellTest, NoCloseWithoutTrayHostMinimises) {
  app_.client->noClose = true;
  Create();
  frame_->trayHost = false;
  // Cleared after Create so that only the two closes are counted.
  frame_->commands.clear();
  Click("closebtn");
  frame_->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
  // Each close minimises: the button sends SC_MINIMIZE, and the system close is recorded as
  // SC_CLOSE and then minimises.
  EXPECT_EQ(frame_->commands, (std::vector<WPARAM>{SC_MINIMIZE, SC_CLOSE, SC_MINIMIZE}))
      << "both closes minimise to the task bar";
  EXPECT_TRUE(frame_->IsVisible()) << "never hidden where no tray could bring it back";
  EXPECT_EQ(CMessage::Topmost(), nullptr) << "nothing is asked";
}

// The window manager's close button and Alt+F4 reach the window as a delete
// event: the system close, which asks (a no keeps the client).
TEST_F(FrameShellTest, WindowManagerCloseAsks) {
  Create();
  const HWND hwnd = frame_->GetHWND();
  frame_->commands.clear();
  AnswerDialogs(kMessageDismissed);
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  // gdk_event_free drops a reference to the event's window, so one is taken here first.
  event->any.window =
      GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(frame_->GetGtkWindow()))));
  gboolean stopped = FALSE;
  // A TRUE result means a handler stopped GTK's default destroy.
  g_signal_emit_by_name(frame_->GetGtkWindow(), "delete-event", event, &stopped);
  gdk_event_free(event);
  EXPECT_TRUE(stopped) << "GTK does not destroy the window itself";
  EXPECT_EQ(frame_->commands, std::vector<WPARAM>{SC_CLOSE});
  EXPECT_EQ(shown_, std::vector<std::string>{kExitQuestion});
  EXPECT_TRUE(IsWindow(hwnd));
}

TEST_F(FrameShellTest, NoCloseWithTrayHostHidesAndTheTrayBringsItBack) {
  kit::ManualClock clock;
  app_.client->noClose = true;
  Create();
  ASSERT_TRUE(frame_->GetTray().IsCreated());
  // Set after Create; the flag is read only when the window is closed.
  frame_->trayHost = true;
  Click("closebtn");
  EXPECT_FALSE(frame_->IsVisible());

  frame_->commands.clear();
  ASSERT_TRUE(frame_->GetTray().ChooseItem(CFrameWnd::kTrayOpen));  // "打开窗口"
  // Choosing the item only queues the tray command; the pump delivers it to OnTrayCommand.
  PumpPendingMessages();
  EXPECT_TRUE(frame_->IsVisible());
  EXPECT_EQ(frame_->commands, std::vector<WPARAM>{SC_MINIMIZE});
  // While it is minimised another window has the focus (Xvfb has no window
  // manager that would take it away from a minimised window).
  CMessage* other = CMessage::Open(0, CMessage::kMessage, u"other");
  ASSERT_NE(other, nullptr);
  other->ShowWindow(true);
  // Waits up to 5000 for the other window to become active before the clock is moved.
  ASSERT_TRUE(testing::RunUntil([&] { return gtk_window_is_active(other->GetGtkWindow()); }, 5000));
  clock.Advance(milliseconds(100));
  EXPECT_EQ(frame_->commands, (std::vector<WPARAM>{SC_MINIMIZE, SC_RESTORE}));
  EXPECT_TRUE(gtk_window_get_urgency_hint(frame_->GetGtkWindow())) << "flashed once";
  other->DestroyWindow();
}

TEST_F(FrameShellTest, TrayExitAsksAndOnlyYesEnds) {
  Create();
  const HWND hwnd = frame_->GetHWND();
  AnswerDialogs(kMessageDismissed);
  ASSERT_TRUE(frame_->GetTray().ChooseItem(CFrameWnd::kTrayExit));  // "退出程序"
  PumpPendingMessages();
  EXPECT_EQ(shown_, std::vector<std::string>{kExitQuestion});
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(frame_->GetTray().IsCreated());

  // Only the confirmed answer ends the program: the window is destroyed and the tray icon is
  // removed with it.
  AnswerDialogs(kMessageConfirmed);
  ASSERT_TRUE(frame_->GetTray().ChooseItem(CFrameWnd::kTrayExit));
  PumpPendingMessages();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(frame_->GetTray().IsCreated()) << "the tray icon goes with the window";
}

TEST_F(FrameShellTest, OpenOptionsRunsTheDialogOverTheWindow) {
  Create();
  struct Seen {
    bool dialog = false;
    HWND owner = 0;
  } seen;
  // The options dialog runs inside SendMessage, so a timer that is already queued finds it,
  // records its owner and closes it. `seen` lives on the stack and is only read once SendMessage
  // has returned.
  g_timeout_add(
      5,
      [](gpointer data) -> gboolean {
        COptionDlg* dialog = COptionDlg::Current();
        if (dialog == nullptr)
          return G_SOURCE_CONTINUE;
        auto* s = static_cast<Seen*>(data);
        s->dialog = true;
        s->owner = dialog->GetOwner();
        dialog->Close(0);
        return G_SOURCE_REMOVE;
      },
      &seen);
  frame_->SendMessage(OpenOptions, 0, 0);
  EXPECT_TRUE(seen.dialog);
  EXPECT_EQ(seen.owner, frame_->GetHWND());
  EXPECT_TRUE(frame_->IsWindow());
}

TEST_F(FrameShellTest, DownloadMessagesWaitForTheDownloadList) {
  Create();
  // Before the download list exists, both messages return 0, and a page index out of range leaves
  // page 0 selected.
  EXPECT_EQ(frame_->SendMessage(AddDownload, 0, 0), 0);
  EXPECT_EQ(frame_->SendMessage(MenuCommand, 0, 0), 0);
  frame_->SendMessage(SelectPage, 100, 0);
  EXPECT_EQ(Tabs()->GetCurSel(), 0);
  EXPECT_TRUE(frame_->IsWindow());
}

}  // namespace
}  // namespace lanterna
