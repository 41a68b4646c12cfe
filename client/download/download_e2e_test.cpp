// From a paid order to the files on disk, end to end: the main window on the
// demo store's own orders page with the real web engine and the real download
// engine. The user clicks the order's download button, picks the files in the
// chooser and starts them; the list shows them to completion and the files
// match what the store serves byte for byte; a net-disk share's link is copied
// from the net-disk frame; closing the main window with a download running
// leaves no task and no partial data behind.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "client/app/app_context.h"
#include "client/app/loading_dialog.h"
#include "client/download/engine_startup.h"
#include "client/download/game_download.h"
#include "client/download/order_files.h"
#include "client/frames/net_disk_frame.h"
#include "client/frames/testing/frame_input.h"
#include "client/frames/testing/modal_driver.h"
#include "client/kit/containers.h"
#include "client/kit/list.h"
#include "client/kit/render.h"
#include "client/kit/testing/x_user.h"
#include "client/platform/shell.h"
#include "client/platform/testing/main_loop.h"
#include "client/ui/frame_messages.h"
#include "client/ui/frame_wnd.h"
#include "client/ui/message_dlg.h"
#include "client/ui/testing/store_session.h"
#include "store/demo_accounts.h"
#include "store/testing/demo_store.h"
#include "store/testing/file_content.h"

#include "client/web/testing/lsan_options.h"

namespace lanterna {
namespace {

namespace fs = std::filesystem;
using frametest::AnswerMessage;
using frametest::ClickElement;
using frametest::ModalDriver;
using frametest::OrderFilesChooser;
using frametest::Show;
using frametest::WebFrames;
using lanterna::testing::RunUntil;

// No message dialog belongs to the download road. A task that fails shows one from
// the list's timer, and its modal run would hold every wait of the test beneath it
// past its bound: a message that opens fails the test with its text and is closed.
class NoMessageDialogs {
 public:
  NoMessageDialogs() {
    GSource* source = g_timeout_source_new(100);
    g_source_set_can_recurse(source, TRUE);
    g_source_set_callback(source, &NoMessageDialogs::Tick, nullptr, nullptr);
    id_ = g_source_attach(source, nullptr);
    g_source_unref(source);
  }
  ~NoMessageDialogs() { g_source_remove(id_); }
  NoMessageDialogs(const NoMessageDialogs&) = delete;
  NoMessageDialogs& operator=(const NoMessageDialogs&) = delete;

 private:
  static gboolean Tick(gpointer) {
    if (CMessage* message = CMessage::Topmost()) {
      ADD_FAILURE() << "a message was shown: " << WideToUtf8(message->GetText());
      message->DestroyWindow();
    }
    return G_SOURCE_CONTINUE;
  }

  guint id_ = 0;
};

class DownloadEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session_.Started());
    setenv("LANTERNA_CA_FILE", session_.Store().CaFile().c_str(), 1);
    setenv("LANTERNA_FILELIST_HOST", session_.Store().BaseUrl().c_str(), 1);
    ASSERT_TRUE(StartDownloadEngine(engine_, LANTERNA_DIST_DIR));
    folder_ = fs::temp_directory_path() / ("download_e2e_" + std::to_string(getpid()));
    fs::create_directories(folder_);
    session_.Context().client->downloadDir = Utf8ToWide(folder_.string());
    session_.Context().client->exeDir = LANTERNA_DIST_DIR;
    SetShellDownloadDir(folder_);
    SetLoadingRunner(&RunLoadingDialog);
  }
  void TearDown() override {
    // A step that failed may leave a task menu popped up, holding the pointer.
    if (GtkMenu* menu = xuser::ShownMenu())
      gtk_menu_popdown(menu);
    if (IsWindow(frame_.GetHWND()))
      frame_.DestroyWindow();
    PumpPendingMessages();
    SetLoadingRunner(nullptr);
    StopDownloadEngine(engine_);
    SetShellDownloadDir({});
    fs::remove_all(folder_);
  }

  CWkeWebkitUI* Store() { return frame_.StoreView(); }
  std::string StoreShows(const std::string& expression) { return Show(Store(), expression); }
  bool SameAsServed(const std::string& name, long long size) {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return static_cast<long long>(data.size()) == size &&
           data == DemoFileContent(name, 0, static_cast<size_t>(size));
  }

  uitest::StoreSession session_{LANTERNA_DIST_DIR};
  CDownWrapper engine_;
  CFrameWnd frame_;
  fs::path folder_;
  xuser::Desktop desktop_;  // the user's clicks, through the X server
};

TEST_F(DownloadEndToEnd, AMemberDownloadsThePaidOrdersFilesFromTheOrdersPage) {
  ASSERT_TRUE(desktop_.Usable()) << "an X display with XTest is needed (run under Xvfb)";
  const NoMessageDialogs noMessages;
  session_.Context().client->openid = kDemoMemberOpenid;
  ASSERT_NE(frame_.CreateMainWindow(), 0u) << frame_.GetSkinError();
  frame_.ShowWindow();
  ASSERT_TRUE(RunUntil(
      [&] { return StoreShows("document.querySelectorAll('.card').length > 0") == "boolean:true"; },
      60000));
  ASSERT_TRUE(ClickElement(Store(), "nav a[href=\"/orders/\"]"));
  const std::string button =
      std::string("tr[data-sn=\"") + kDemoFilesOrderSn + "\"] button.download";
  ASSERT_TRUE(RunUntil(
      [&] { return StoreShows("!!document.querySelector('" + button + "')") == "boolean:true"; },
      60000));

  // The engine's speed limit holds the transfers back, so that the user's
  // clicks find them running (after a first burst that may finish the small
  // file). A transfer keeps the limit it started with: the kept files that
  // still run are paused while it is lifted and resumed at full speed.
  const std::string deleted = "StarseaExpedition.part2.bin";
  const std::string large = "StarseaExpedition.part1.bin";
  const std::string small = "StarseaExpedition.part3.bin";
  engine_.XL_SetSpeedLimit(64);

  int count = -1;
  ModalDriver driver(
      {
          {"the order's download button", nullptr,
           [&] { EXPECT_TRUE(ClickElement(Store(), button)); }},
          {"the chooser with the order's files",
           [] {
             COrderFiles* chooser = COrderFiles::Current();
             if (chooser == nullptr)
               return false;
             CPaintManagerUI& pm = chooser->GetPaintManagerUI();
             auto* list = dynamic_cast<CListUI*>(pm.FindControl("FileList"));
             return list != nullptr && list->GetCount() > 0 &&
                    gtk_widget_is_drawable(pm.FindControl("CreateTask")->GetWidget());
           },
           [&] {
             CPaintManagerUI& pm = COrderFiles::Current()->GetPaintManagerUI();
             count = dynamic_cast<CListUI*>(pm.FindControl("FileList"))->GetCount();
             EXPECT_TRUE(desktop_.ClickWidget(pm.FindControl("CreateTask")->GetWidget()));
           }},
          // Its modal run holds the test until it closes (the driver closes it
          // when this is not reached).
          {"the chooser closing after the tasks were made",
           [] {
             COrderFiles* chooser = COrderFiles::Current();
             return chooser == nullptr || !IsWindow(chooser->GetHWND());
           },
           nullptr},
      },
      {WebFrames(), OrderFilesChooser()});
  const std::vector<std::pair<std::string, long long>> files = {
      {large, 8 << 20},
      {small, (3 << 20) + 123},
  };
  CPaintManagerUI& pm = frame_.GetPaintManagerUI();
  auto state = [&](const std::string& name) {
    CGameDownload* list = frame_.Downloads();
    return list != nullptr ? list->TaskState(Utf8ToWide(name)) : std::nullopt;
  };
  auto sizeText = [&](const std::string& name) -> std::string {
    CControlUI* item = frame_.Downloads()->FindItem(Utf8ToWide(name));
    return item != nullptr ? pm.FindSubControlByName(item, "Size")->GetText() : "";
  };
  // The user opens the download list, clicks the task's button and chooses
  // from the menu that pops up; the menu offers the texts of the task's state.
  auto choose = [&](const std::string& name, const std::vector<std::string>& offered,
                    const std::string& choice, const fs::path& picture = {}) {
    CControlUI* item = frame_.Downloads()->FindItem(Utf8ToWide(name));
    ASSERT_NE(item, nullptr) << name;
    GtkWidget* control = pm.FindSubControlByName(item, "Control")->GetWidget();
    // Laid out where the user sees it.
    ASSERT_TRUE(RunUntil([&] {
      return gtk_widget_is_drawable(control) && gtk_widget_get_allocated_width(control) > 1;
    }));
    ASSERT_TRUE(desktop_.ClickWidget(control));
    ASSERT_TRUE(RunUntil([&] { return xuser::ShownMenuTexts() == offered; }, 10000))
        << name << ": " << ::testing::PrintToString(xuser::ShownMenuTexts());
    GtkWidget* entry = xuser::ShownMenuItem(choice);
    int x = 0, y = 0;
    ASSERT_TRUE(xuser::ScreenCentre(entry, &x, &y));
    desktop_.MoveTo(x, y);
    ASSERT_TRUE(RunUntil(
        [&] { return (gtk_widget_get_state_flags(entry) & GTK_STATE_FLAG_PRELIGHT) != 0; }, 10000));
    if (!picture.empty()) {
      // What the user sees, taken from the display: the window with the menu
      // over it, once the display shows the menu as the toolkit draws it.
      const GdkRectangle window = xuser::ScreenRect(GTK_WIDGET(frame_.GetGtkWindow()));
      const GdkRectangle menu = xuser::ScreenRect(entry);
      GdkRectangle area;
      gdk_rectangle_union(&window, &menu, &area);
      GdkPixbuf* drawn = xuser::DrawWindow(entry);
      ASSERT_NE(drawn, nullptr);
      EXPECT_GT(xuser::ColoursIn(drawn, {0, 0, menu.width, menu.height}), 8u)
          << "the menu draws no items";
      double alike = 0;
      EXPECT_TRUE(RunUntil(
          [&] {
            GdkPixbuf* shown = xuser::ScreenShot(menu);
            alike = shown != nullptr ? xuser::AlikeShare(shown, drawn) : 0;
            if (shown != nullptr)
              g_object_unref(shown);
            return alike > 0.95;
          },
          10000))
          << "the display does not show the menu (" << alike << " alike)";
      g_object_unref(drawn);
      GdkPixbuf* shot = xuser::ScreenShot(area);
      ASSERT_NE(shot, nullptr);
      EXPECT_EQ(gdk_pixbuf_get_width(shot), area.width);
      EXPECT_EQ(gdk_pixbuf_get_height(shot), area.height);
      EXPECT_TRUE(gdk_pixbuf_save(shot, picture.c_str(), "png", nullptr, nullptr));
      g_object_unref(shot);
    }
    ASSERT_TRUE(desktop_.ClickWidget(entry));
    ASSERT_TRUE(RunUntil([] { return xuser::ShownMenu() == nullptr; }, 10000));
  };

  // The large files run; the user opens the download list from the side bar.
  ASSERT_TRUE(RunUntil(
      [&] {
        if (!driver.Failure().empty())
          return true;  // the step not reached is said below
        if (!driver.Done())
          return false;
        for (const std::string& name : {large, deleted}) {
          if (state(name) != kEngineTaskDownloading || !fs::exists(folder_ / (name + ".part")))
            return false;
        }
        return true;
      },
      60000));
  ASSERT_EQ(driver.Failure(), "");
  EXPECT_EQ(count, 3);
  ASSERT_TRUE(desktop_.ClickWidget(pm.FindControl("DownloadBar")->GetWidget()));
  ASSERT_TRUE(RunUntil([&] {
    auto* tabs = dynamic_cast<CTabLayoutUI*>(pm.FindControl("RightTablayout"));
    return tabs->GetCurSel() == 1 &&
           gtk_widget_is_drawable(pm.FindControl("DownloadList")->GetWidget()) &&
           sizeText(large).ends_with("MB") && sizeText(deleted).ends_with("MB");
  }));
  fs::create_directories(LANTERNA_RENDER_DIR);

  // Pause the kept files that run through their menus. The small file may
  // still be starting (waiting for the store to take its connection) until
  // the large one's transfer has stopped.
  auto pause = [&](const std::string& name, const fs::path& picture = {}) {
    ASSERT_NO_FATAL_FAILURE(choose(name, {"暂停任务", "删除任务"}, "暂停任务", picture));
    ASSERT_TRUE(RunUntil(
        [&] { return state(name) == kEngineTaskPaused && sizeText(name) == "已暂停"; }, 30000))
        << name;
  };
  ASSERT_NO_FATAL_FAILURE(pause(large, fs::path(LANTERNA_RENDER_DIR) / "download_task_menu.png"));
  std::vector<std::string> paused = {large};
  ASSERT_TRUE(RunUntil(
      [&] {
        return (state(small) == kEngineTaskDownloading && sizeText(small).ends_with("MB")) ||
               state(small) == kEngineTaskCompleted;
      },
      30000));
  if (state(small) == kEngineTaskDownloading) {
    ASSERT_NO_FATAL_FAILURE(pause(small));
    paused.push_back(small);
  }

  // Delete the third while it runs: the task, its item and its partial data go.
  ASSERT_NO_FATAL_FAILURE(choose(deleted, {"暂停任务", "删除任务"}, "删除任务"));
  ASSERT_TRUE(RunUntil([&] {
    return !state(deleted).has_value() &&
           frame_.Downloads()->FindItem(Utf8ToWide(deleted)) == nullptr;
  }));
  EXPECT_FALSE(fs::exists(folder_ / (deleted + ".part")));
  EXPECT_FALSE(fs::exists(folder_ / deleted));

  // Resume the paused ones: they go on from where they stopped.
  engine_.XL_SetSpeedLimit(0);
  for (const std::string& name : paused) {
    EXPECT_TRUE(fs::exists(folder_ / (name + ".part"))) << name;
    ASSERT_NO_FATAL_FAILURE(choose(name, {"启动任务", "删除任务"}, "启动任务"));
  }

  // The list (polled by the main window's timer) shows the others to completion.
  ASSERT_TRUE(RunUntil(
      [&] {
        for (const auto& [name, size] : files) {
          if (state(name) != kEngineTaskCompleted || sizeText(name) != "已完成")
            return false;
        }
        return true;
      },
      90000));
  for (const auto& [name, size] : files)
    EXPECT_TRUE(SameAsServed(name, size)) << name;
  EXPECT_EQ(frame_.Downloads()->TaskCount(), 2u);
  EXPECT_FALSE(fs::exists(folder_ / (deleted + ".part")));
  PumpPendingMessages();
  EXPECT_TRUE(RenderWindowToPng(frame_, fs::path(LANTERNA_RENDER_DIR) / "download_e2e.png"));
  // The store counted the download.
  EXPECT_NE(session_.Store().Output().find("/game/v3/startdl"), std::string::npos);

  // Deleting a finished task takes it off the list; the file stays.
  frame_.Downloads()->OnMenuCommand(u"DeleteTask", u"StarseaExpedition.part1.bin");
  EXPECT_EQ(frame_.Downloads()->TaskCount(), 1u);
  EXPECT_TRUE(fs::exists(folder_ / "StarseaExpedition.part1.bin"));
}

TEST_F(DownloadEndToEnd, AMemberCopiesTheLinkOfANetDiskShareFromTheOrdersPage) {
  session_.Context().client->openid = kDemoMemberOpenid;
  ASSERT_NE(frame_.CreateMainWindow(), 0u) << frame_.GetSkinError();
  frame_.ShowWindow();
  ASSERT_TRUE(RunUntil(
      [&] { return StoreShows("document.querySelectorAll('.card').length > 0") == "boolean:true"; },
      60000));
  ASSERT_TRUE(ClickElement(Store(), "nav a[href=\"/orders/\"]"));
  const std::string button =
      std::string("tr[data-sn=\"") + kDemoNetDiskOrderSn + "\"] button.netdisk";
  ASSERT_TRUE(RunUntil(
      [&] { return StoreShows("!!document.querySelector('" + button + "')") == "boolean:true"; },
      60000));
  CWebFrame* netDisk = nullptr;
  std::string link, message;
  ModalDriver driver({
      {"the share's button", nullptr, [&] { EXPECT_TRUE(ClickElement(Store(), button)); }},
      {"the net-disk page",
       [&] {
         netDisk = CWebFrame::Topmost();
         return netDisk != nullptr &&
                netDisk->LoadedUrl().rfind(session_.Context().urls.netdiskUrl, 0) == 0 &&
                Show(netDisk->WebView(), "document.getElementById('actions').hidden") ==
                    "boolean:false";
       },
       [&] {
         link = Show(netDisk->WebView(), "NetDisk.URL");
         EXPECT_TRUE(ClickElement(netDisk->WebView(), "#copy"));
       }},
      AnswerMessage("the copy message", &message),
      // Its modal run holds the test until it closes.
      {"the net-disk frame closing", [] { return CWebFrame::Topmost() == nullptr; }, nullptr},
  });
  ASSERT_TRUE(RunUntil([&] { return driver.Done() || !driver.Failure().empty(); }, 60000));
  ASSERT_EQ(driver.Failure(), "");
  EXPECT_EQ(message, kLinkCopiedText);
  ASSERT_EQ(link.rfind("string:\"https://", 0), 0u) << link;
  gchar* clip = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ("string:\"" + std::string(clip) + "\"", link);
  g_free(clip);
}

TEST_F(DownloadEndToEnd, ClosingTheMainWindowEndsRunningDownloadsAndRemovesTheirData) {
  ASSERT_NE(frame_.CreateMainWindow(), 0u) << frame_.GetSkinError();
  // A large file of the store, so that it is still running when the window goes.
  auto request = std::make_unique<DownloadRequest>();
  request->fileName = u"Huge.bin";
  request->url = Utf8ToWide(session_.Store().TestFileUrl(4LL << 30, "Huge.bin"));
  PostMessage(frame_.GetHWND(), AddDownload, reinterpret_cast<WPARAM>(request.release()), 0);
  ASSERT_TRUE(RunUntil([&] {
    return frame_.Downloads() != nullptr &&
           frame_.Downloads()->TaskState(u"Huge.bin") == kEngineTaskDownloading &&
           fs::exists(folder_ / "Huge.bin.part");
  }));
  frame_.DestroyWindow();
  PumpPendingMessages();
  EXPECT_EQ(frame_.Downloads(), nullptr);
  EXPECT_FALSE(fs::exists(folder_ / "Huge.bin.part"));
  EXPECT_FALSE(fs::exists(folder_ / "Huge.bin"));
}

}  // namespace
}  // namespace lanterna
