// Windows under Xvfb: notifications, the message queue, timers, the modal
// loop, caption hit test, menus and custom-drawn controls.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client/kit/button.h"
#include "client/kit/clock.h"
#include "client/kit/folder_picker.h"
#include "client/kit/gif_anim.h"
#include "client/kit/kit_test_support.h"
#include "client/kit/menu.h"
#include "client/kit/tray_icon.h"
#include "client/platform/text.h"

namespace lanterna {
namespace {

using kittest::PumpUntil;
using kittest::TestWindow;

// Each test selects the test skins first and, on the way out, delivers whatever it left queued so
// stray messages or closures never reach the next test.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { kittest::UseTestSkins(); }
  void TearDown() override { PumpPendingMessages(); }
};

TEST_F(WindowTest, ClicksReachTheWindowByNameAndVirtualWindow) {
  TestWindow window;
  ASSERT_NE(window.Create(0, "test"), 0u);
  CPaintManagerUI& pm = window.GetPaintManagerUI();
  // Activate fires the click synchronously, so the notification has already been recorded when the
  // next line checks it.
  static_cast<CButtonUI*>(pm.FindControl("okbutton"))->Activate();
  // "Footer" is not registered: the click falls back to the window itself.
  ASSERT_EQ(window.clicks, std::vector<std::string>{"Footer:okbutton"});

  // A registered virtual window takes the clicks of its controls.
  struct Footer : CNotifyPump {
    std::vector<std::string> clicks;
    void OnClick(TNotifyUI& msg) override { clicks.push_back(msg.SenderName()); }
  } footer;
  // Registering the virtual window diverts the same button's clicks away from the window:
  // window.clicks stays at its single earlier entry.
  ASSERT_TRUE(window.AddVirtualWnd("FOOTER", &footer));
  EXPECT_FALSE(window.AddVirtualWnd("footer", &footer));  // names compare without case
  static_cast<CButtonUI*>(pm.FindControl("okbutton"))->Activate();
  EXPECT_EQ(footer.clicks, std::vector<std::string>{"okbutton"});
  EXPECT_EQ(window.clicks.size(), 1u);
  EXPECT_TRUE(window.RemoveVirtualWnd("Footer"));

  // Notification checks ignore case.
  TNotifyUI msg;
  msg.sType = "Click";
  msg.pSender = pm.FindControl("okbutton");
  EXPECT_TRUE(msg.Is("click"));
  EXPECT_TRUE(msg.IsSender("OKBUTTON"));
  EXPECT_FALSE(msg.IsSender("okbutton2"));

  // A disabled button does not click.
  pm.FindControl("okbutton")->SetEnabled(false);
  // Activate reports whether a click happened; a disabled button answers false and sends nothing.
  EXPECT_FALSE(static_cast<CButtonUI*>(pm.FindControl("okbutton"))->Activate());
  window.DestroyWindow();
}

TEST_F(WindowTest, OptionGroupsBehaveLikeRadioButtons) {
  TestWindow window;
  ASSERT_NE(window.Create(0, "test"), 0u);
  CPaintManagerUI& pm = window.GetPaintManagerUI();
  auto* hide = static_cast<COptionUI*>(pm.FindControl("NoClose"));
  auto* quit = static_cast<COptionUI*>(pm.FindControl("ToClose"));
  auto* autorun = static_cast<COptionUI*>(pm.FindControl("AutoRun"));
  window.notifications.clear();
  // The expected order shows that NoClose, the option selected before, is deselected first, then
  // ToClose is selected, and only then the click is reported.
  quit->Activate();  // a user click
  EXPECT_TRUE(quit->IsSelected());
  EXPECT_FALSE(hide->IsSelected());
  EXPECT_EQ(window.notifications,
            (std::vector<std::string>{"selectchanged:NoClose", "selectchanged:ToClose",
                                      "click:ToClose"}));
  quit->Activate();  // clicking the selected option of a group keeps it
  EXPECT_TRUE(quit->IsSelected());
  autorun->Activate();  // an option without a group toggles
  autorun->Activate();
  EXPECT_FALSE(autorun->IsSelected());
  // Selecting another option of the group from code still deselects the current one, just as a
  // click would.
  hide->Selected(true, false);
  EXPECT_FALSE(quit->IsSelected());
  window.DestroyWindow();
}

TEST_F(WindowTest, SentMessagesRunAtOncePostedOnesInOrder) {
  TestWindow window;
  ASSERT_NE(window.Create(0, "test"), 0u);
  // Each answer is msg + wParam, so the sent WM_USER + 3 with 30 comes back as WM_USER + 33.
  window.onMessage = [](UINT msg, WPARAM wParam, LPARAM) {
    return static_cast<LRESULT>(msg + wParam);
  };
  EXPECT_TRUE(window.PostMessage(WM_USER + 1, 10));
  EXPECT_TRUE(window.PostMessage(WM_USER + 2, 20));
  EXPECT_EQ(window.SendMessage(WM_USER + 3, 30), static_cast<LRESULT>(WM_USER + 33));
  // Only the sent message has arrived even though the two posts were queued before it; the posted
  // ones need the loop to be pumped.
  ASSERT_EQ(window.messages.size(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return window.messages.size() == 3; }));
  EXPECT_EQ(window.messages[1].msg, WM_USER + 1);
  EXPECT_EQ(window.messages[2].msg, WM_USER + 2);
  window.DestroyWindow();
}

TEST_F(WindowTest, PostingFromOtherThreadsKeepsOrderAndSendWaits) {
  TestWindow window;
  HWND hwnd = window.Create(0, "test");
  ASSERT_NE(hwnd, 0u);
  // Doubling makes the sent 21 come back as 42, and any non-zero value tells the main thread the
  // worker's send has finished.
  window.onMessage = [](UINT, WPARAM wParam, LPARAM) { return static_cast<LRESULT>(wParam * 2); };
  constexpr int kCount = 200;
  std::atomic<LRESULT> sent{0};
  std::thread worker([hwnd, &sent] {
    for (int i = 0; i < kCount; ++i)
      PostMessage(hwnd, WM_USER + 7, static_cast<WPARAM>(i));
    sent = SendMessage(hwnd, WM_USER + 8, 21);  // runs on the UI thread
  });
  // The worker's SendMessage waits for the UI thread, so this thread must keep pumping or the
  // worker would block forever.
  ASSERT_TRUE(PumpUntil([&] { return sent.load() != 0; }));
  worker.join();
  EXPECT_EQ(sent.load(), 42);
  // Every post from the worker precedes its send, so the test expects the 200 posts at indices 0
  // to 199 in posting order and the sent message last.
  ASSERT_EQ(window.messages.size(), static_cast<size_t>(kCount + 1));
  for (int i = 0; i < kCount; ++i)
    EXPECT_EQ(window.messages[static_cast<size_t>(i)].wParam, static_cast<WPARAM>(i));
  window.DestroyWindow();
}

TEST_F(WindowTest, MessagesToAGoneWindowAreDropped) {
  bool deleted = false;
  auto* window = new TestWindow();
  window->deleteOnFinal = true;
  window->deletedFlag = &deleted;
  HWND hwnd = window->Create(0, "test");
  ASSERT_NE(hwnd, 0u);
  // The post succeeds because the window still exists; DestroyWindow then runs OnFinalMessage at
  // once, which deletes the object.
  EXPECT_TRUE(PostMessage(hwnd, WM_USER + 1));  // queued, then the window goes
  DestroyWindow(hwnd);
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessage(hwnd, WM_USER + 2));
  EXPECT_EQ(SendMessage(hwnd, WM_USER + 3), 0);
  EXPECT_FALSE(PostClose(hwnd, 1));
  // The message queued before destruction is dropped on delivery instead of reaching the deleted
  // object.
  PumpPendingMessages();  // the queued message finds no window
}

TEST_F(WindowTest, PostingWhileTheWindowGoesIsSafe) {
  auto* window = new TestWindow();
  window->deleteOnFinal = true;
  HWND hwnd = window->Create(0, "test");
  ASSERT_NE(hwnd, 0u);
  std::atomic<int> posted{0};
  std::thread worker([hwnd, &posted] {
    // The loop ends at the first refused post, which happens once the window is gone; 200000 only
    // caps the run.
    for (int i = 0; i < 200000 && PostMessage(hwnd, WM_USER + 1, static_cast<WPARAM>(i)); ++i)
      ++posted;
  });
  // Waiting for more than 100 posts makes sure destruction lands in the middle of the worker's
  // stream.
  ASSERT_TRUE(PumpUntil([&] { return posted.load() > 100; }));
  DestroyWindow(hwnd);  // deletes the window while the worker still posts
  worker.join();
  PumpPendingMessages();
  EXPECT_FALSE(IsWindow(hwnd));
}

// While the ManualClock is in scope, timers fire only when Advance moves time forward.
TEST_F(WindowTest, TimersOnTheManualClock) {
  kit::ManualClock clock;
  TestWindow window;
  ASSERT_NE(window.Create(0, "test"), 0u);
  auto start = kit::MonotonicNow();
  // Timer 1297 is due at 100, 200, 300, 400 and 500; timer 2 at 250 and 500, so advancing to 550
  // yields seven WM_TIMER messages, with timer 2 expected before 1297 at the shared 500.
  window.SetTimer(1297, 100);
  window.SetTimer(2, 250);
  clock.Advance(std::chrono::milliseconds(99));
  EXPECT_TRUE(window.messages.empty());
  clock.Advance(std::chrono::milliseconds(451));  // t = 550
  std::vector<WPARAM> fired;
  for (const auto& m : window.messages)
    fired.push_back(m.wParam);
  EXPECT_EQ(fired, (std::vector<WPARAM>{1297, 1297, 2, 1297, 1297, 2, 1297}));
  // MonotonicNow follows the manual clock, so exactly the 99 + 451 ms advanced have passed.
  EXPECT_EQ(kit::MonotonicNow() - start, std::chrono::milliseconds(550));
  EXPECT_TRUE(window.KillTimer(1297));
  // A second kill of the same id answers false.
  EXPECT_FALSE(window.KillTimer(1297));
  window.messages.clear();
  clock.Advance(std::chrono::milliseconds(500));
  EXPECT_EQ(window.messages.size(), 2u);  // timer 2 at 750 and 1000
  window.DestroyWindow();
  // Advancing after DestroyWindow must deliver nothing to the destroyed window.
  clock.Advance(std::chrono::milliseconds(500));  // a destroyed window's timers are gone
}

TEST_F(WindowTest, RealTimersFire) {
  TestWindow window;
  ASSERT_NE(window.Create(0, "test"), 0u);
  // This timer runs on the real clock, so the test has to pump until two ticks of 5 ms arrive.
  window.SetTimer(42, 5);
  ASSERT_TRUE(PumpUntil([&] { return window.messages.size() >= 2; }));
  EXPECT_EQ(window.messages[0].msg, WM_TIMER);
  EXPECT_EQ(window.messages[0].wParam, 42u);
  window.DestroyWindow();
}

TEST_F(WindowTest, ModalLoopDisablesTheOwnerAndNests) {
  TestWindow owner;
  HWND ownerHwnd = owner.Create(0, "owner");
  ASSERT_NE(ownerHwnd, 0u);
  owner.ShowWindow();

  auto* outer = new TestWindow();
  outer->deleteOnFinal = true;
  HWND outerHwnd = outer->Create(ownerHwnd, "outer");
  ASSERT_NE(outerHwnd, 0u);
  bool ownerDisabledInside = false;
  bool outerDisabledInside = false;
  bool outerEnabledAfterInner = false;
  int innerResult = -1;
  // The closure runs inside outer's modal loop, because ShowModal below is what pumps the queue.
  PostToUiThread([&] {
    ownerDisabledInside = !IsWindowEnabled(ownerHwnd);
    auto* inner = new TestWindow();
    inner->deleteOnFinal = true;
    HWND innerHwnd = inner->Create(outerHwnd, "inner");
    // Posted from inside the first closure, this one runs inside inner's nested loop, where outer
    // itself is the disabled owner.
    PostToUiThread([&, innerHwnd] {
      outerDisabledInside = !IsWindowEnabled(outerHwnd);
      PostClose(innerHwnd, IDNO);
    });
    // inner deletes itself in OnFinalMessage, so nothing may touch it after ShowModal returns.
    innerResult = inner->ShowModal();  // inner deleted itself by now
    outerEnabledAfterInner = IsWindowEnabled(outerHwnd);
    // PostClose does not wait for the UI thread, so joining the worker here cannot block; the
    // close reaches outer's loop after this closure returns.
    std::thread([outerHwnd] { PostClose(outerHwnd, 5); }).join();  // closed from a worker
  });
  // outer also deletes itself, so only its handle is checked afterwards.
  int outerResult = outer->ShowModal();
  EXPECT_EQ(outerResult, 5);
  EXPECT_EQ(innerResult, IDNO);
  EXPECT_TRUE(ownerDisabledInside);
  EXPECT_TRUE(outerDisabledInside);
  EXPECT_TRUE(outerEnabledAfterInner);
  EXPECT_TRUE(IsWindowEnabled(ownerHwnd));
  EXPECT_FALSE(IsWindow(outerHwnd));
  owner.DestroyWindow();
}

TEST_F(WindowTest, CloseButtonClickEndsTheModalRunWithZero) {
  TestWindow dialog;
  ASSERT_NE(dialog.Create(0, "dialog"), 0u);
  dialog.CenterWindow();
  // Activating closebtn inside the modal loop goes through OnClick's Close(0), whose WM_CLOSE
  // destroys the window and ends the run with 0.
  PostToUiThread([&] {
    static_cast<CButtonUI*>(dialog.GetPaintManagerUI().FindControl("closebtn"))->Activate();
  });
  EXPECT_EQ(dialog.ShowModal(), 0);
  EXPECT_FALSE(dialog.IsWindow());
  EXPECT_TRUE(dialog.finalMessage);
}

TEST_F(WindowTest, ClosedDuringCreationStillReportsTheCode) {
  TestWindow dialog;
  ASSERT_NE(dialog.Create(0, "dialog"), 0u);
  // Close only posts WM_CLOSE; Dispatch records the 3 when it is delivered, and ShowModal on the
  // window that is now gone returns that recorded code.
  dialog.Close(3);
  PumpPendingMessages();  // delivered before the modal run starts
  EXPECT_EQ(dialog.ShowModal(), 3);
}

TEST_F(WindowTest, BrokenSkinRefusesTheWindow) {
  bool deleted = false;
  // The skin fails to build, so OnCreate answers -1 and Create returns 0; OnFinalMessage still
  // runs and deletes the object, so the test must not delete it.
  auto* window = new TestWindow("Broken.xml");
  window->deleteOnFinal = true;
  window->deletedFlag = &deleted;
  testing::internal::CaptureStderr();
  EXPECT_EQ(window->Create(0, "broken"), 0u);
  std::string err = testing::internal::GetCapturedStderr();
  // OnCreate writes the builder's error to stderr, and that error names the file.
  EXPECT_NE(err.find("Broken.xml: XML error"), std::string::npos) << err;
  EXPECT_TRUE(deleted);
}

TEST_F(WindowTest, DestroyingTheOwnerDestroysOwnedWindows) {
  TestWindow owner;
  HWND ownerHwnd = owner.Create(0, "owner");
  TestWindow child;
  HWND childHwnd = child.Create(ownerHwnd, "child");
  ASSERT_NE(childHwnd, 0u);
  // Owned windows are destroyed before their owner, so the child gets its final message though it
  // lives on the stack.
  owner.DestroyWindow();
  EXPECT_FALSE(IsWindow(childHwnd));
  EXPECT_TRUE(child.finalMessage);
}

TEST_F(WindowTest, CaptionHitTestSkipsButtons) {
  TestWindow window;
  ASSERT_NE(window.Create(0, "test"), 0u);
  window.ShowWindow();
  // The first allocation may come before the window has its skin size.
  ASSERT_TRUE(PumpUntil(
      [&] { return window.GetPaintManagerUI().FindControl("closebtn")->GetPos().right == 360; }));
  UiRect close = window.GetPaintManagerUI().FindControl("closebtn")->GetPos();
  UiRect title = window.GetPaintManagerUI().FindControl("Title")->GetPos();
  EXPECT_EQ(close.right, 360);
  EXPECT_EQ(close.Height(), 32);
  EXPECT_TRUE(window.IsCaptionPoint({title.left + 5, 10}));
  EXPECT_FALSE(window.IsCaptionPoint({close.left + 5, 10}));  // the close button
  EXPECT_FALSE(window.IsCaptionPoint({title.left + 5, 40}));  // below the caption band
  // y 31 still lies inside the caption band, and x 2 is in the title bar's padding rather than
  // over a button.
  EXPECT_TRUE(window.IsCaptionPoint({2, 31}));                // the title bar's padding
  window.DestroyWindow();
}

TEST_F(WindowTest, MenuPostsItsChoiceToTheOwner) {
  TestWindow window;
  ASSERT_NE(window.Create(0, "test"), 0u);
  CMenuWnd menu(window.GetHWND());
  ASSERT_TRUE(menu.LoadSkin("Menu.xml")) << menu.GetError();
  EXPECT_EQ(menu.GetCount(), 3);
  EXPECT_EQ(menu.GetItemName(2), "RemoveAll");
  EXPECT_FALSE(menu.ClickItem("Nothing"));
  // Item names match without case, so "removeall" picks RemoveAll.
  ASSERT_TRUE(menu.ClickItem("removeall"));
  ASSERT_TRUE(PumpUntil([&] { return !window.messages.empty(); }));
  ASSERT_EQ(window.messages[0].msg, WM_MENUCLICK);
  // The owner receives a heap MenuCmd in wParam and owns it, hence the unique_ptr.
  std::unique_ptr<MenuCmd> cmd(reinterpret_cast<MenuCmd*>(window.messages[0].wParam));
  EXPECT_EQ(std::u16string(cmd->szName), u"RemoveAll");
  EXPECT_EQ(std::u16string(cmd->szUserData), u"all");
  EXPECT_EQ(std::u16string(cmd->szText), u"全部删除");

  // Long user data is cut to the block, never past it.
  menu.RemoveAll();
  EXPECT_EQ(menu.GetCount(), 0);
  menu.AddItem("DeleteTask", "删除任务", std::string(3000, 'x'));
  ASSERT_TRUE(menu.ClickItem("DeleteTask"));
  ASSERT_TRUE(PumpUntil([&] { return window.messages.size() == 2; }));
  std::unique_ptr<MenuCmd> cut(reinterpret_cast<MenuCmd*>(window.messages[1].wParam));
  // The 3000 characters are cut to 1023, so the block still ends in the terminator that
  // std::u16string reads up to.
  EXPECT_EQ(std::u16string(cut->szUserData).size(), 1023u);

  CMenuWnd broken(window.GetHWND());
  EXPECT_FALSE(broken.LoadSkin("Broken.xml"));
  EXPECT_NE(broken.GetError().find("XML error"), std::string::npos);
  EXPECT_FALSE(broken.LoadSkin("<Window/>"));
  window.DestroyWindow();
}

TEST_F(WindowTest, DrawSurfaceGetsTimersAndAnimationPlays) {
  kit::ManualClock clock;
  TestWindow window;
  ASSERT_NE(window.Create(0, "test"), 0u);
  CPaintManagerUI& pm = window.GetPaintManagerUI();
  auto* surface = static_cast<kittest::TestSurface*>(pm.FindControl("Surface"));
  ASSERT_NE(surface, nullptr);
  // A 30 ms control timer fires at 30, 60 and 90 within the 95 ms advanced, which makes three
  // UIEVENT_TIMER events.
  ASSERT_TRUE(pm.SetTimer(surface, 42, 30));
  clock.Advance(std::chrono::milliseconds(95));
  ASSERT_EQ(surface->events.size(), 3u);
  EXPECT_EQ(surface->events[0].Type, UIEVENT_TIMER);
  EXPECT_EQ(surface->events[0].wParam, 42u);
  EXPECT_TRUE(pm.KillTimer(surface, 42));
  clock.Advance(std::chrono::milliseconds(95));
  EXPECT_EQ(surface->events.size(), 3u);
  // Left running on purpose: destroying the window must stop this timer with its control.
  pm.SetTimer(surface, 43, 10);  // stops when the control goes with its window

  auto* gif = static_cast<CGifAnimUI*>(pm.FindControl("Loading"));
  EXPECT_FALSE(gif->IsPlaying());
  gif->PlayGif();
  EXPECT_TRUE(gif->IsPlaying());
  gif->StopGif();
  EXPECT_FALSE(gif->IsPlaying());
  // A missing animation file is refused and leaves the control without frames.
  EXPECT_FALSE(gif->SetAnimation("Missing.gif"));
  EXPECT_FALSE(gif->HasFrames());
  window.DestroyWindow();
}

// Input reaches a custom-drawn control as TEventUI with window coordinates,
// virtual keys, key flags and wheel deltas.
TEST_F(WindowTest, DrawSurfaceTranslatesInput) {
  TestWindow window;
  ASSERT_NE(window.Create(0, "test"), 0u);
  window.ShowWindow();
  auto* surface =
      static_cast<kittest::TestSurface*>(window.GetPaintManagerUI().FindControl("Surface"));
  ASSERT_TRUE(PumpUntil(
      [&] { return gtk_widget_get_realized(surface->GetWidget()) && surface->GetPos().left > 0; }));
  UiRect pos = surface->GetPos();
  GtkWidget* widget = surface->GetWidget();
  GdkWindow* gdkWindow = gtk_widget_get_window(widget);
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  // gdk_event_free drops a reference to the event's window, so the helper takes one first to keep
  // the reference count balanced.
  auto send = [&](GdkEvent* event) {
    event->any.window = GDK_WINDOW(g_object_ref(gdkWindow));
    gdk_event_set_device(event, pointer);
    gtk_widget_event(widget, event);
    gdk_event_free(event);
  };
  auto button = [&](GdkEventType type, guint number, guint state) {
    GdkEvent* e = gdk_event_new(type);
    e->button.x = 3;
    e->button.y = 4;
    e->button.button = number;
    e->button.state = state;
    send(e);
  };
  surface->events.clear();
  // The press lands at widget point (3, 4), and the event is expected to carry it in window
  // coordinates, offset by the surface's position.
  button(GDK_BUTTON_PRESS, 1, GDK_SHIFT_MASK);
  // The state mask describes the buttons held before this event, so releasing button 3 leaves a
  // key state of 0.
  button(GDK_BUTTON_RELEASE, 3, GDK_BUTTON3_MASK);
  GdkEvent* scroll = gdk_event_new(GDK_SCROLL);
  scroll->scroll.direction = GDK_SCROLL_DOWN;
  scroll->scroll.x = 1;
  scroll->scroll.y = 1;
  send(scroll);
  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  key->key.keyval = GDK_KEY_a;
  key->key.hardware_keycode = 38;
  send(key);

  // Focus events come and go with the click and the window's focus, so they are filtered out
  // before counting.
  std::vector<TEventUI> events;
  for (const TEventUI& e : surface->events) {
    if (e.Type != UIEVENT_SETFOCUS && e.Type != UIEVENT_KILLFOCUS)
      events.push_back(e);
  }
  ASSERT_EQ(events.size(), 6u);
  EXPECT_EQ(events[0].Type, UIEVENT_BUTTONDOWN);
  EXPECT_EQ(events[0].ptMouse.x, pos.left + 3);
  EXPECT_EQ(events[0].ptMouse.y, pos.top + 4);
  EXPECT_EQ(events[0].wKeyState, MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(LoWord(static_cast<std::uintptr_t>(events[0].lParam)), static_cast<UINT>(pos.left + 3));
  EXPECT_EQ(events[1].Type, UIEVENT_RBUTTONUP);
  EXPECT_EQ(events[1].wKeyState, 0u);
  EXPECT_EQ(events[2].Type, UIEVENT_CONTEXTMENU);
  EXPECT_EQ(events[3].Type, UIEVENT_SCROLLWHEEL);
  EXPECT_EQ(events[3].wheelDelta, -120);
  EXPECT_EQ(LoWord(events[3].wParam), 1u);
  EXPECT_EQ(events[4].Type, UIEVENT_KEYDOWN);
  EXPECT_EQ(events[4].chKey, static_cast<UINT>('A'));
  // The expected lParam packs a repeat count of 1 in the low word and 30 from bit 16 upward.
  EXPECT_EQ(events[4].lParam, static_cast<LPARAM>(1 | (30 << 16)));
  EXPECT_EQ(events[4].hardwareKeycode, 38u);
  // One key press yields both a KEYDOWN with the upper-case virtual key and a CHAR with the typed
  // 'a'.
  EXPECT_EQ(events[5].Type, UIEVENT_CHAR);
  EXPECT_EQ(events[5].chKey, static_cast<UINT>('a'));
  EXPECT_TRUE(surface->IsFocused());  // a click focuses the surface
  window.DestroyWindow();
}

TEST_F(WindowTest, CentresOverTheOwnerOrTheScreen) {
  TestWindow owner;
  HWND ownerHwnd = owner.Create(0, "owner", WS_POPUP, 0, 100, 100, 600, 400);
  ASSERT_NE(ownerHwnd, 0u);
  owner.ShowWindow();
  // The owner rectangle is 100 + 600 by 100 + 400, but the window manager may need several pumps
  // to apply it.
  ASSERT_TRUE(PumpUntil([&] { return owner.GetWindowRect() == (UiRect{100, 100, 700, 500}); }));
  TestWindow dialog;
  ASSERT_NE(dialog.Create(ownerHwnd, "dialog"), 0u);
  dialog.CenterWindow();
  // The 360 by 200 dialog lands at 100 + (600 − 360) / 2 = 220 and 100 + (400 − 200) / 2 = 200,
  // giving a right edge of 580 and a bottom edge of 400.
  EXPECT_EQ(dialog.GetWindowRect(), (UiRect{220, 200, 580, 400}));

  TestWindow lone;
  ASSERT_NE(lone.Create(0, "lone"), 0u);
  lone.CenterWindow();
  GdkRectangle area;
  // With no owner, the window is centred in the first monitor's work area instead.
  gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
  UiRect rc = lone.GetWindowRect();
  EXPECT_EQ(rc.left, area.x + (area.width - 360) / 2);
  EXPECT_EQ(rc.top, area.y + (area.height - 200) / 2);
  lone.DestroyWindow();
  owner.DestroyWindow();
}

TEST_F(WindowTest, TrayIconWithoutAHostIsHarmless) {
  TestWindow window;
  ASSERT_NE(window.Create(0, "test"), 0u);
  {
    CTrayIcon tray;
    // Create succeeds even without a tray host, and a second Create after Remove works again.
    ASSERT_TRUE(tray.Create(window.GetHWND(), WM_USER + 50, "lanterna-kit-test", {}, "Lanterna3"));
    tray.SetMenu({{1, "打开窗口"}, {0, ""}, {2, "退出程序"}});
    EXPECT_TRUE(tray.IsCreated());
    tray.Remove();
    EXPECT_FALSE(tray.IsCreated());
    ASSERT_TRUE(tray.Create(window.GetHWND(), WM_USER + 50, "lanterna-kit-test", {}, "Lanterna3"));
  }  // removed by its destructor
  // Pumping delivers anything the destroyed tray icon left queued before the window goes.
  PumpPendingMessages();
  window.DestroyWindow();
}

TEST_F(WindowTest, FolderPickerAnswerCanBeScripted) {
  ::setenv("LANTERNA_FOLDER_PICKER_RESULT", "/tmp/chosen", 1);
  // The environment variable scripts the picker's answer; set but empty, it answers with no folder
  // at all.
  EXPECT_EQ(BrowseForFolder(0, "title"), std::filesystem::path("/tmp/chosen"));
  ::setenv("LANTERNA_FOLDER_PICKER_RESULT", "", 1);
  EXPECT_FALSE(BrowseForFolder(0, "title").has_value());
  ::unsetenv("LANTERNA_FOLDER_PICKER_RESULT");
}

}  // namespace
}  // namespace lanterna
