/*
 * Tests CGameDownload against a running download engine and a local demo store, inside a host
 * window built from the main window's skin. The store and the engine are started once for the
 * suite. Each test gets a reset store, its own temporary folder and a fresh window, with the list
 * registered as "DownloadFrame". The config's callbacks record sounds, shown files and opened
 * folders in vectors. Tests stand in for the 500 ms timer by calling PollTasks themselves, drive
 * commands through OnMenuCommand or click notifications, and answer modal messages with
 * ModalDriver. TearDown's order of steps matters: see there.
 */
#include "client/download/game_download.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/download/download_texts.h"
#include "client/download/engine_startup.h"
#include "client/frames/testing/modal_driver.h"
#include "client/kit/button.h"
#include "client/kit/containers.h"
#include "client/kit/list.h"
#include "client/kit/menu.h"
#include "client/kit/progress.h"
#include "client/kit/render.h"
#include "client/kit/window_impl_base.h"
#include "client/platform/testing/main_loop.h"
#include "client/ui/message_dlg.h"
#include "store/testing/demo_store.h"
#include "store/testing/file_content.h"

namespace lanterna {
namespace {

namespace fs = std::filesystem;
using frametest::AnswerMessage;
using frametest::MessageDialogsOnly;
using frametest::ModalDriver;
using testing::RunUntil;

// 1 << 20 = 1048576 bytes, so 3 * kMiB / 2 in the first test is 1572864 bytes.
constexpr long long kMiB = 1 << 20;

// The main window's skin with the list as its "DownloadFrame", page 1 shown.
class HostWindow : public WindowImplBase {
 public:
  // Set by the fixture after the window exists and reset before the window is destroyed;
  // HandleCustomMessage checks it, so a menu click arriving while it is null is dropped.
  std::unique_ptr<CGameDownload> list;

 protected:
  std::string_view GetWindowClassName() const override { return "TestMain"; }
  std::string GetSkinFile() override { return "ReleaseDlg.xml"; }
  // Page 1 of "RightTablayout" holds the download frame, so the list is visible when a test
  // renders the window.
  void InitWindow() override {
    if (auto* tabs = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl("RightTablayout")))
      tabs->SelectItem(1);
  }
  // WM_MENUCLICK carries a heap MenuCmd in wParam. The unique_ptr frees it even when no list is
  // set. This is the path a real menu click takes to OnMenuCommand, which the task-menu test
  // relies on. All other messages are left unhandled.
  LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM, bool& handled) override {
    handled = false;
    if (msg == WM_MENUCLICK) {
      handled = true;
      std::unique_ptr<MenuCmd> cmd(reinterpret_cast<MenuCmd*>(wParam));
      if (list)
        list->OnMenuCommand(cmd->szName, cmd->szUserData);
    }
    return 0;
  }
  void OnFinalMessage(HWND) override {}
};

class GameDownloadTest : public ::testing::Test {
 protected:
  // Shared by every test. The variables point the engine at the store's CA file and host and set a
  // short retry delay and connect limit; they are set before StartDownloadEngine runs. An ASSERT
  // here only returns from this function.
  static void SetUpTestSuite() {
    store_ = DemoStore::Start().release();
    setenv("LANTERNA_CA_FILE", store_->CaFile().c_str(), 1);
    setenv("LANTERNA_FILELIST_HOST", store_->BaseUrl().c_str(), 1);
    setenv("LANTERNA_DL_RETRY_DELAY_MS", "100", 1);
    setenv("LANTERNA_DL_CONNECT_SECONDS", "5", 1);
    engine_ = new CDownWrapper;
    ASSERT_TRUE(StartDownloadEngine(*engine_, LANTERNA_DIST_DIR));
  }
  // The engine is stopped before the store it talks to is deleted.
  static void TearDownTestSuite() {
    StopDownloadEngine(*engine_);
    delete engine_;
    delete store_;
  }
  void SetUp() override {
    store_->Reset();
    // The process id and the test's name keep folders apart across concurrent runs and across
    // tests; TearDown removes the folder.
    folder_ = fs::temp_directory_path() /
              ("game_download_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
    host_ = std::make_unique<HostWindow>();
    ASSERT_NE(host_->Create(0, "main", WS_POPUP, 0, 0, 0, 1100, 700), 0) << host_->GetSkinError();
    DownloadListConfig config;
    config.exeDir = LANTERNA_DIST_DIR;
    // Each callback captures this: downloadDir returns the test's folder, and the other three only
    // record their argument so tests can check what would have been played, shown or opened.
    config.downloadDir = [this] { return folder_; };
    config.referrer = store_->BaseUrl() + "/getfiles";
    config.playSound = [this](const fs::path& file) { sounds_.push_back(file); };
    config.showInFolder = [this](const fs::path& file) { shown_.push_back(file); };
    config.openFolder = [this](const fs::path& folder) { opened_.push_back(folder); };
    host_->list = std::make_unique<CGameDownload>(host_->GetPaintManagerUI(), host_->GetHWND(),
                                                  engine_, config);
    // With the virtual window registered, clicks on the skin's controls for it (such as "Control",
    // "OpenIt", "DownMore") reach the list's OnClick.
    host_->AddVirtualWnd("DownloadFrame", host_->list.get());
    host_->ShowWindow(true, false);
  }
  // StopAll ends the engine's tasks while the list still exists. The virtual window is removed
  // before the list is destroyed, so no notification reaches a freed object. The window goes after
  // the list, and pending messages are pumped before the folder is deleted.
  void TearDown() override {
    List().StopAll();
    host_->RemoveVirtualWnd("DownloadFrame");
    host_->list.reset();
    host_->DestroyWindow();
    PumpPendingMessages();
    fs::remove_all(folder_);
  }

  CGameDownload& List() { return *host_->list; }
  CPaintManagerUI& Pm() { return host_->GetPaintManagerUI(); }
  CListUI* Items() { return dynamic_cast<CListUI*>(Pm().FindControl("DownloadList")); }
  int Page() { return dynamic_cast<CTabLayoutUI*>(Pm().FindControl("TaskFrame"))->GetCurSel(); }
  // A named control inside a task's list item, or null when the key has no item.
  CControlUI* Sub(const std::u16string& key, const char* name) {
    CControlUI* item = List().FindItem(key);
    return item == nullptr ? nullptr : Pm().FindSubControlByName(item, name);
  }
  std::string Text(const std::u16string& key, const char* name) {
    CControlUI* c = Sub(key, name);
    return c == nullptr ? "<none>" : c->GetText();
  }
  // The "Control" button's normal image tells which look SetControlLook chose: pause or resume.
  std::string Look(const std::u16string& key) {
    auto* button = dynamic_cast<CButtonUI*>(Sub(key, "Control"));
    return button == nullptr ? "<none>" : button->GetNormalImage();
  }

  // orderId and displayName are fixed; fileName is the task's key and its name in the download
  // folder.
  void Add(const std::u16string& name, const std::string& url) {
    auto request = std::make_unique<DownloadRequest>();
    request->orderId = 7;
    request->displayName = u"显示名";
    request->fileName = name;
    request->url = Utf8ToWide(url);
    List().AddDownload(std::move(request));
  }
  // A test file of the store; its content is known to the test.
  std::string FileUrl(long long size, const std::string& name) {
    return store_->TestFileUrl(size, name);
  }
  // Each turn polls as the main window's timer would, then checks done; the main loop keeps
  // running between turns until done holds or ms (30000 by default) passes.
  bool PollUntil(const std::function<bool()>& done, int ms = 30000) {
    return RunUntil(
        [&] {
          List().PollTasks();
          return done();
        },
        ms);
  }
  // TaskState is nullopt for an unknown task or a failed query, and nullopt never equals a state,
  // so such a task keeps the loop waiting.
  bool PollUntilState(const std::u16string& key, int32_t state) {
    return PollUntil([&] { return List().TaskState(key) == state; });
  }
  // Pending messages are pumped first so layout and painting are current; the error_code keeps an
  // existing directory from counting as a failure.
  void Render(const std::string& name) {
    PumpPendingMessages();
    std::error_code ec;
    fs::create_directories(LANTERNA_RENDER_DIR, ec);
    std::string error;
    EXPECT_TRUE(RenderWindowToPng(*host_, fs::path(LANTERNA_RENDER_DIR) / name, &error)) << error;
  }
  // A missing file reads as empty data, which fails the size check for any non-zero size.
  bool SameAsServed(const std::string& name, long long size) {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return static_cast<long long>(data.size()) == size &&
           data == DemoFileContent(name, 0, static_cast<size_t>(size));
  }

  static DemoStore* store_;
  static CDownWrapper* engine_;
  std::unique_ptr<HostWindow> host_;
  fs::path folder_;
  std::vector<fs::path> sounds_;
  std::vector<fs::path> shown_;
  std::vector<fs::path> opened_;
};

DemoStore* GameDownloadTest::store_ = nullptr;
CDownWrapper* GameDownloadTest::engine_ = nullptr;

// The pause look belongs to a downloading task; the resume look to a paused or completed one.
const std::string kPauseLook = "file='Common/Pause.png' source='0,0,16,16' dest='0,0,16,16'";
const std::string kResumeLook = "file='Common/Resume.png' source='0,0,16,16' dest='0,0,16,16'";

TEST_F(GameDownloadTest, ATaskIsAddedShowsProgressPausesResumesAndCompletesOnce) {
  const long long size = 6 * kMiB;
  store_->StallFile(DemoStore::TestFilePath(size, "Game.bin"), 3 * kMiB / 2, 60);
  // A poll with no tasks selects page 1 of "TaskFrame", the empty view.
  List().PollTasks();
  EXPECT_EQ(Page(), 1);  // the empty view
  Render("download_list_empty.png");

  Add(u"Game.bin", FileUrl(size, "Game.bin"));
  ASSERT_EQ(List().TaskCount(), 1u);
  EXPECT_EQ(Text(u"Game.bin", "Filename"), "Game.bin");
  EXPECT_EQ(Text(u"Game.bin", "Size"), "准备就绪");
  EXPECT_EQ(Text(u"Game.bin", "Speed"), "0 KB/s");
  // The start time has a fixed width: 19 characters.
  EXPECT_EQ(Text(u"Game.bin", "Start").size(), 19u);  // "YYYY-MM-DD hh:mm:ss"

  // Downloading (the store holds the transfer after 1.5 MiB).
  ASSERT_TRUE(PollUntil([&] {
    // Stalled at 1.5 MiB of 6 MiB: 1572864 / 6291456 is 25 percent, so the bar settles at 25.
    auto* progress = dynamic_cast<CProgressUI*>(Sub(u"Game.bin", "Progress"));
    return List().TaskState(u"Game.bin") == kEngineTaskDownloading && progress->GetValue() == 25;
  }));
  EXPECT_EQ(Page(), 0);
  EXPECT_EQ(Text(u"Game.bin", "Size"), "6.00MB");
  EXPECT_EQ(Look(u"Game.bin"), kPauseLook);

  // Pause: the resume look at once, "已暂停" from the next poll.
  List().OnMenuCommand(u"PauseTask", u"Game.bin");
  // The look changes at once, before the engine reports the new state.
  EXPECT_EQ(Look(u"Game.bin"), kResumeLook);
  ASSERT_TRUE(PollUntilState(u"Game.bin", kEngineTaskPaused));
  // PollUntil polls before it reads the state, so the poll that saw the state change may have run
  // while the engine still reported downloading; one more poll refreshes the text.
  List().PollTasks();
  EXPECT_EQ(Text(u"Game.bin", "Size"), "已暂停");
  // While paused, the partial data stays on disk under the ".part" name.
  EXPECT_TRUE(fs::exists(folder_ / "Game.bin.part"));

  // Resume and complete: the sound once, "已完成" in its colour, "OpenBox" shown.
  List().OnMenuCommand(u"starttask", u"Game.bin");  // names in any letter case
  EXPECT_EQ(Look(u"Game.bin"), kPauseLook);
  ASSERT_TRUE(PollUntilState(u"Game.bin", kEngineTaskCompleted));
  // Extra polls after completion must not play the sound again: the record's reported flag marks
  // it done.
  for (int i = 0; i < 3; ++i)
    List().PollTasks();
  EXPECT_EQ(sounds_, std::vector<fs::path>{fs::path(LANTERNA_DIST_DIR) /
                                           "Thunder/Sound/download-complete.wav"});
  EXPECT_TRUE(fs::exists(sounds_[0]));
  EXPECT_EQ(Text(u"Game.bin", "Size"), "已完成");
  EXPECT_EQ(Sub(u"Game.bin", "Size")->GetTextColor(), kCompletedColour);
  EXPECT_FALSE(Sub(u"Game.bin", "Speed")->IsVisible());
  EXPECT_TRUE(Sub(u"Game.bin", "OpenBox")->IsVisible());
  EXPECT_EQ(dynamic_cast<CProgressUI*>(Sub(u"Game.bin", "Progress"))->GetValue(), 100);
  EXPECT_EQ(Look(u"Game.bin"), kResumeLook);
  EXPECT_TRUE(SameAsServed("Game.bin", size));

  // The referrer is the file host's "/getfiles".
  EXPECT_EQ(store_->LastRequestOf("files").Header("Referer"), store_->BaseUrl() + "/getfiles");

  // "OpenIt" and "SelectTask" show the finished file in its folder.
  Pm().SendNotify(Sub(u"Game.bin", "OpenIt"), "click");
  List().OnMenuCommand(u"SelectTask", u"Game.bin");
  EXPECT_EQ(shown_, (std::vector<fs::path>{folder_ / "Game.bin", folder_ / "Game.bin"}));
}

// Running stops at 2 of 8 MiB and Paused at 4 of 8 MiB (progress 50) before it is paused; Done is
// 1 MiB and finishes.
TEST_F(GameDownloadTest, SeveralStatesRenderedSideBySide) {
  store_->StallFile(DemoStore::TestFilePath(8 * kMiB, "Running.bin"), 2 * kMiB, 60);
  store_->StallFile(DemoStore::TestFilePath(8 * kMiB, "Paused.bin"), 4 * kMiB, 60);
  Add(u"Done.bin", FileUrl(kMiB, "Done.bin"));
  Add(u"Running.bin", FileUrl(8 * kMiB, "Running.bin"));
  Add(u"Paused.bin", FileUrl(8 * kMiB, "Paused.bin"));
  ASSERT_TRUE(PollUntil([&] {
    auto* progress = dynamic_cast<CProgressUI*>(Sub(u"Paused.bin", "Progress"));
    return List().TaskState(u"Done.bin") == kEngineTaskCompleted &&
           List().TaskState(u"Running.bin") == kEngineTaskDownloading && progress->GetValue() == 50;
  }));
  List().PauseTask(u"Paused.bin");
  ASSERT_TRUE(PollUntilState(u"Paused.bin", kEngineTaskPaused));
  List().PollTasks();
  Render("download_list_states.png");
  {
    // The list shows its skin's background below the items, not the toolkit's light one.
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(
        (fs::path(LANTERNA_RENDER_DIR) / "download_list_states.png").c_str(), nullptr);
    ASSERT_NE(picture, nullptr);
    // The pixel 4 px inside the bottom-left corner of the list: row pos.bottom - 4 times the row
    // stride, plus column pos.left + 4 times the bytes per pixel.
    const UiRect pos = Items()->GetPos();
    const std::uint32_t bk = Items()->GetBkColor();
    // The top byte of the list's colour must be non-zero, or the colour is not set; the low 24
    // bits are the RGB compared below.
    ASSERT_NE(bk >> 24, 0u);
    const guchar* p = gdk_pixbuf_get_pixels(picture) +
                      (pos.bottom - 4) * gdk_pixbuf_get_rowstride(picture) +
                      (pos.left + 4) * gdk_pixbuf_get_n_channels(picture);
    EXPECT_EQ((std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2], bk & 0xFFFFFF);
    g_object_unref(picture);
  }
  EXPECT_EQ(Text(u"Done.bin", "Size"), "已完成");
  EXPECT_EQ(Text(u"Running.bin", "Size"), "8.00MB");
  EXPECT_EQ(Text(u"Paused.bin", "Size"), "已暂停");
}

// Stalled at 1 of 4 MiB, the task is deleted mid-transfer; record, item and partial file go at
// once, without a poll.
TEST_F(GameDownloadTest, DeletingATaskRemovesItsItemAndItsPartialData) {
  store_->StallFile(DemoStore::TestFilePath(4 * kMiB, "Part.bin"), kMiB, 60);
  Add(u"Part.bin", FileUrl(4 * kMiB, "Part.bin"));
  ASSERT_TRUE(PollUntil([&] { return fs::exists(folder_ / "Part.bin.part"); }));
  ASSERT_TRUE(PollUntilState(u"Part.bin", kEngineTaskDownloading));
  List().OnMenuCommand(u"DeleteTask", u"Part.bin");
  EXPECT_EQ(List().TaskCount(), 0u);
  EXPECT_EQ(Items()->GetCount(), 0);
  EXPECT_FALSE(fs::exists(folder_ / "Part.bin.part"));
  EXPECT_FALSE(fs::exists(folder_ / "Part.bin"));
  // The empty view only appears after the next poll.
  List().PollTasks();
  EXPECT_EQ(Page(), 1);
  // Deleted, the name may be added again.
  Add(u"Part.bin", FileUrl(4 * kMiB, "Part.bin"));
  EXPECT_EQ(List().TaskCount(), 1u);
}

TEST_F(GameDownloadTest, AFailureIsReportedOnceWithTheEnginesTextWhilePollingGoesOn) {
  // The store answers the next two file requests with 404.
  store_->FailNext("files", 2, 404);
  Add(u"Gone.bin", FileUrl(kMiB, "Gone.bin"));
  Add(u"Gone2.bin", FileUrl(kMiB, "Gone2.bin"));
  // RunUntil here does not poll, so no failure message can open before the ModalDriver below is in
  // place.
  ASSERT_TRUE(RunUntil([&] {
    return List().TaskState(u"Gone.bin") == kEngineTaskFailed &&
           List().TaskState(u"Gone2.bin") == kEngineTaskFailed;
  }));
  std::vector<std::string> messages;
  int stacked = 0;
  CMessage* first = nullptr;
  // The first step polls three more times while the first message is still open, as the timer
  // would; showingMessage_ must keep a second message from stacking on top.
  ModalDriver steps({{"first message", [] { return CMessage::Topmost() != nullptr; },
                      [&] {
                        first = CMessage::Topmost();
                        // The timer keeps polling while the message is open: no second one
                        // on top.
                        for (int i = 0; i < 3; ++i)
                          List().PollTasks();
                        stacked += CMessage::Topmost() != first;
                        messages.push_back(WideToUtf8(first->GetText()));
                        first->Close(kMessageConfirmed);
                      }},
                     {"second message",
                      [&] {
                        return CMessage::Topmost() != nullptr &&
                               WideToUtf8(CMessage::Topmost()->GetText()) != messages.back();
                      },
                      [&] {
                        messages.push_back(WideToUtf8(CMessage::Topmost()->GetText()));
                        CMessage::Topmost()->Close(kMessageConfirmed);
                      }}},
                    MessageDialogsOnly());
  // This poll opens the first queued message modally; the driver answers it, and the next message
  // follows before the call returns.
  List().PollTasks();  // returns once both messages were answered
  EXPECT_EQ(steps.Failure(), "");
  EXPECT_EQ(stacked, 0);
  ASSERT_EQ(messages.size(), 2u);
  // Each message is the file name followed by this text, whose last part comes from the engine's
  // error for the task.
  const std::string tail =
      std::string(" 下载失败，请联系客服处理！\r\n错误原因：") + "无效的DOWN地址";
  EXPECT_EQ(messages[0], "Gone.bin" + tail);
  EXPECT_EQ(messages[1], "Gone2.bin" + tail);
  // Failed tasks lose their items, but their records stay, which is why adding the same name again
  // creates nothing.
  EXPECT_EQ(Items()->GetCount(), 0);
  for (int i = 0; i < 3; ++i)
    List().PollTasks();
  EXPECT_EQ(CMessage::Topmost(), nullptr);
  // The failed name stays taken in this run.
  Add(u"Gone.bin", FileUrl(kMiB, "Gone.bin"));
  EXPECT_EQ(Items()->GetCount(), 0);
  EXPECT_EQ(List().TaskCount(), 2u);
  EXPECT_TRUE(sounds_.empty());
  // The engine knows the failed tasks no more (it will not stop them): remove all
  // takes them off all the same, and the names are free again.
  ASSERT_FALSE(List().TaskState(u"Gone.bin").has_value());
  // RemoveAll drops records even when the engine no longer has the task.
  List().OnMenuCommand(u"RemoveAll", u"");
  EXPECT_EQ(List().TaskCount(), 0u);
  EXPECT_EQ(Items()->GetCount(), 0);
}

// The second request finds the key in tasks_ and adds no task.
TEST_F(GameDownloadTest, TheSameNameTwiceIsListedOnce) {
  store_->StallFile(DemoStore::TestFilePath(2 * kMiB, "Twice.bin"), kMiB, 30);
  Add(u"Twice.bin", FileUrl(2 * kMiB, "Twice.bin"));
  Add(u"Twice.bin", FileUrl(2 * kMiB, "Twice.bin"));
  EXPECT_EQ(Items()->GetCount(), 1);
  EXPECT_EQ(List().TaskCount(), 1u);
}

// The loop answers the prompt once with each answer. Confirming shows the existing file;
// dismissing does nothing. Neither adds a task nor touches the file.
TEST_F(GameDownloadTest, AFileThatExistsAlreadyIsOfferedInItsFolderInsteadOfDownloaded) {
  std::ofstream(folder_ / "Have.bin") << "mine";
  for (const int answer : {kMessageConfirmed, kMessageDismissed}) {
    std::string prompt;
    ModalDriver steps({{"prompt", [] { return CMessage::Topmost() != nullptr; },
                        [&] {
                          prompt = WideToUtf8(CMessage::Topmost()->GetText());
                          EXPECT_EQ(CMessage::Topmost()->GetMode(), CMessage::kPrompt);
                          CMessage::Topmost()->Close(answer);
                        }}},
                      MessageDialogsOnly());
    Add(u"Have.bin", FileUrl(kMiB, "Have.bin"));
    EXPECT_EQ(steps.Failure(), "");
    EXPECT_EQ(prompt, "Have.bin 已经下载过，点击“确定”将打开下载目录查看！");
  }
  EXPECT_EQ(shown_, std::vector<fs::path>{folder_ / "Have.bin"});  // only when confirmed
  EXPECT_EQ(Items()->GetCount(), 0);
  EXPECT_EQ(List().TaskCount(), 0u);
  std::ifstream in(folder_ / "Have.bin");
  std::string content;
  in >> content;
  EXPECT_EQ(content, "mine");
}

TEST_F(GameDownloadTest, NamesThatWouldLeaveTheFolderAreRefusedBeforeAnythingIsCreated) {
  // Parent-relative, absolute, empty, backslash and newline names: each is refused with the name
  // followed by kBadFileNameText.
  for (const std::u16string name : {u"../up.bin", u"/tmp/abs.bin", u"", u"a\\b", u"x\ny"}) {
    std::string message;
    ModalDriver steps({AnswerMessage("message", &message)}, MessageDialogsOnly());
    Add(name, FileUrl(kMiB, "up.bin"));
    EXPECT_EQ(steps.Failure(), "");
    EXPECT_EQ(message, WideToUtf8(name) + kBadFileNameText);
  }
  EXPECT_EQ(Items()->GetCount(), 0);
  EXPECT_EQ(List().TaskCount(), 0u);
  // Nothing is written outside the folder, and no request reaches the store.
  EXPECT_FALSE(fs::exists(folder_.parent_path() / "up.bin"));
  EXPECT_FALSE(store_->LastRequestOf("files").received);
}

TEST_F(GameDownloadTest, TheTaskMenuOffersTheItemsOfTheTasksState) {
  const struct {
    int32_t state;
    std::vector<std::string> names;
  } table[] = {
      {kEngineTaskDownloading, {"PauseTask", "DeleteTask"}},
      {kEngineTaskPaused, {"StartTask", "DeleteTask"}},
      {kEngineTaskFailed, {"DeleteTask"}},
      {kEngineTaskCompleted, {"DeleteTask", "SelectTask"}},
      {kEngineTaskStarting, {}},
      {kEngineTaskStopping, {}},
      {0, {}},
  };
  // Starting, stopping and unknown states offer no items at all.
  for (const auto& row : table) {
    std::vector<std::string> names;
    for (const MenuItemText& item : TaskMenuItems(row.state))
      names.emplace_back(item.name);
    EXPECT_EQ(names, row.names) << row.state;
  }
  // Index 1 of the completed row is "SelectTask", so this checks its text.
  EXPECT_STREQ(TaskMenuItems(kEngineTaskCompleted)[1].text, "转到文件");

  // On a real task through the item's "Control" button.
  store_->StallFile(DemoStore::TestFilePath(2 * kMiB, "Menu.bin"), kMiB, 30);
  Add(u"Menu.bin", FileUrl(2 * kMiB, "Menu.bin"));
  ASSERT_TRUE(PollUntilState(u"Menu.bin", kEngineTaskDownloading));
  // A click on an item's "Control" button opens the task menu for that task's current state.
  Pm().SendNotify(Sub(u"Menu.bin", "Control"), "click");
  ASSERT_NE(List().Menu(), nullptr);
  ASSERT_EQ(List().Menu()->GetCount(), 2);
  EXPECT_EQ(List().Menu()->GetItemName(0), "PauseTask");
  EXPECT_EQ(List().Menu()->GetItemName(1), "DeleteTask");
  PumpPendingMessages();
  // The popup menu is a GTK menu of its own: the picture shows the list behind it.
  Render("download_list_downloading.png");
  // Choosing an item reaches the list through the main window's menu message.
  ASSERT_TRUE(List().Menu()->ClickItem("PauseTask"));
  ASSERT_TRUE(PollUntilState(u"Menu.bin", kEngineTaskPaused));
  Pm().SendNotify(Sub(u"Menu.bin", "Control"), "click");
  EXPECT_EQ(List().Menu()->GetItemName(0), "StartTask");
  List().Menu()->Close();
}

TEST_F(GameDownloadTest, CommandsOnATaskInAnotherStateChangeNothing) {
  store_->StallFile(DemoStore::TestFilePath(2 * kMiB, "Still.bin"), kMiB, 30);
  Add(u"Still.bin", FileUrl(2 * kMiB, "Still.bin"));
  ASSERT_TRUE(PollUntilState(u"Still.bin", kEngineTaskDownloading));
  List().PollTasks();
  // StartTask only acts on a paused task, and PauseTask only on a downloading one; otherwise look
  // and state stay as they were.
  List().OnMenuCommand(u"StartTask", u"Still.bin");  // not paused
  EXPECT_EQ(Look(u"Still.bin"), kPauseLook);
  EXPECT_EQ(List().TaskState(u"Still.bin"), kEngineTaskDownloading);
  List().PauseTask(u"Still.bin");
  ASSERT_TRUE(PollUntilState(u"Still.bin", kEngineTaskPaused));
  List().OnMenuCommand(u"PauseTask", u"Still.bin");  // not downloading
  EXPECT_EQ(Look(u"Still.bin"), kResumeLook);
  EXPECT_EQ(List().TaskState(u"Still.bin"), kEngineTaskPaused);
  // An unknown command name returns false; an unknown key with a known name changes nothing.
  EXPECT_FALSE(List().OnMenuCommand(u"Nonsense", u"Still.bin"));
  List().OnMenuCommand(u"DeleteTask", u"Unknown.bin");  // no such task
  EXPECT_EQ(List().TaskCount(), 1u);
}

TEST_F(GameDownloadTest, TheDownloadMenuPausesAllRemovesAllAndOpensTheFolder) {
  store_->StallFile(DemoStore::TestFilePath(4 * kMiB, "One.bin"), kMiB, 60);
  store_->StallFile(DemoStore::TestFilePath(4 * kMiB, "Two.bin"), kMiB, 60);
  Add(u"One.bin", FileUrl(4 * kMiB, "One.bin"));
  Add(u"Two.bin", FileUrl(4 * kMiB, "Two.bin"));
  // The 1000-byte file finishes while the other two stall at 1 of 4 MiB.
  Add(u"Small.bin", FileUrl(1000, "Small.bin"));
  ASSERT_TRUE(PollUntil([&] {
    return List().TaskState(u"One.bin") == kEngineTaskDownloading &&
           List().TaskState(u"Two.bin") == kEngineTaskDownloading &&
           List().TaskState(u"Small.bin") == kEngineTaskCompleted;
  }));

  // "DownMore" opens the download menu, which has the same three items whatever the tasks' states.
  Pm().SendNotify(Pm().FindControl("DownMore"), "click");
  ASSERT_NE(List().Menu(), nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < List().Menu()->GetCount(); ++i)
    names.push_back(List().Menu()->GetItemName(i));
  EXPECT_EQ(names, (std::vector<std::string>{"PauseAll", "RemoveAll", "ToOpenDir"}));
  List().Menu()->Close();

  List().OnMenuCommand(u"PauseAll", u"");
  ASSERT_TRUE(PollUntil([&] {
    return List().TaskState(u"One.bin") == kEngineTaskPaused &&
           List().TaskState(u"Two.bin") == kEngineTaskPaused;
  }));
  // ToOpenDir passes the configured download folder to openFolder.
  List().OnMenuCommand(u"ToOpenDir", u"");
  EXPECT_EQ(opened_, std::vector<fs::path>{folder_});

  // Remove all empties the list, the finished task's item too, and removes the
  // partial data; the finished file stays.
  List().OnMenuCommand(u"RemoveAll", u"");
  EXPECT_EQ(Items()->GetCount(), 0);
  EXPECT_EQ(List().TaskCount(), 0u);
  EXPECT_FALSE(fs::exists(folder_ / "One.bin.part"));
  EXPECT_FALSE(fs::exists(folder_ / "Two.bin.part"));
  EXPECT_TRUE(SameAsServed("Small.bin", 1000));
}

TEST_F(GameDownloadTest, StopAllEndsEveryTaskAndLeavesTheListAlone) {
  store_->StallFile(DemoStore::TestFilePath(4 * kMiB, "Run.bin"), kMiB, 60);
  Add(u"Run.bin", FileUrl(4 * kMiB, "Run.bin"));
  ASSERT_TRUE(PollUntilState(u"Run.bin", kEngineTaskDownloading));
  // StopAll ends the tasks and removes their records and partial data, yet leaves the list item in
  // place.
  List().StopAll();
  EXPECT_EQ(List().TaskCount(), 0u);
  EXPECT_EQ(Items()->GetCount(), 1);
  EXPECT_FALSE(fs::exists(folder_ / "Run.bin.part"));
}

TEST_F(GameDownloadTest, NothingIsAddedWithoutAnEngine) {
  // A second list on the same paint manager, with a null engine and an empty config, not the
  // default one. It must add neither a record nor an item to the shared "DownloadList".
  CGameDownload bare(Pm(), host_->GetHWND(), nullptr, {});
  auto request = std::make_unique<DownloadRequest>();
  request->fileName = u"x.bin";
  request->url = u"https://127.0.0.1/x";
  bare.AddDownload(std::move(request));
  bare.PollTasks();
  EXPECT_EQ(bare.TaskCount(), 0u);
  EXPECT_EQ(Items()->GetCount(), 0);
}

}  // namespace
}  // namespace lanterna
