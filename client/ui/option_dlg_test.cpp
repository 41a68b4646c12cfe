/*
 * Tests the mount-type classification, the mountinfo lookup and the free-space text on their own.
 * It then drives the options dialog in a fixture that points every settings place into a fresh
 * temporary folder and replaces the free-space and mount-type callbacks. Clicks go through the
 * paint manager's notify path. Message dialogs raised by ChooseFolder are answered from a GLib
 * timeout while their modal loop runs. The Apply test reads the written file back with
 * LoadSettings to check that the dialog and the loader agree.
 */
#include "client/ui/option_dlg.h"

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/app_context.h"
#include "client/app/options.h"
#include "client/kit/button.h"
#include "client/kit/control.h"
#include "client/kit/render.h"
#include "client/platform/shell.h"
#include "client/platform/testing/scoped_env.h"
#include "client/ui/message_dlg.h"

namespace lanterna {
namespace {
namespace fs = std::filesystem;

constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

TEST(NetworkFileSystemTest, ByMountType) {
  struct Case {
    const char* type;
    bool network;
  };
  const Case cases[] = {
      {"tmpfs", false},
      {"ext4", false},
      {"btrfs", false},
      {"xfs", false},
      {"fuseblk", false},
      {"fuse.ntfs-3g", false},
      {"fuse.gocryptfs", false},
      {"overlay", false},
      {"fuse.sshfs", true},
      {"fuse.rclone", true},
      {"fuse", true},
      {"cifs", true},
      {"smb3", true},
      {"nfs", true},
      {"nfs4", true},
      {"9p", true},
      {"ceph", true},
      {"fuse.gvfsd-fuse", true},
  };
  // fuseblk and overlay are local because they fall through both lists. fuse.rclone and
  // fuse.gvfsd-fuse are network because their subtypes are not known local ones.
  for (const Case& c : cases)
    EXPECT_EQ(IsNetworkFileSystem(c.type), c.network) << c.type;
}

TEST(NetworkFileSystemTest, MountTypeOfRealFolders) {
  // /proc/self resolves to the process's own folder under the proc mount. A missing folder fails
  // canonical and gives an empty type.
  EXPECT_EQ(MountTypeOf("/proc/self"), "proc");
  EXPECT_FALSE(MountTypeOf(fs::temp_directory_path()).empty());
  EXPECT_EQ(MountTypeOf("/no/such/folder"), "");
}

TEST(FreeSpaceTextTest, WholeGibCut) {
  // Whole GiB are cut, not rounded: 5.9 GiB gives 5 and one byte short of 1 GiB gives 0.
  EXPECT_EQ(FreeSpaceText(static_cast<std::uint64_t>(5.9 * kGiB)), "剩余: 5 GB");
  EXPECT_EQ(FreeSpaceText(kGiB - 1), "剩余: 0 GB");
  EXPECT_EQ(FreeSpaceText(1200 * kGiB), "剩余: 1200 GB");
  EXPECT_TRUE(FreeBytesForUser(fs::temp_directory_path()).has_value());
  EXPECT_FALSE(FreeBytesForUser("/no/such/folder").has_value());
}

class OptionDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "lanterna-options-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern string becomes the created folder's name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "install" / "Data");
    fs::create_directories(root_ / "downloads");
    fs::create_directories(root_ / "picked");
    std::ofstream(root_ / "install" / "Lanterna3") << "x";
    places_.settings.optionFile = root_ / "install" / "Data" / "Option.json";
    places_.settings.desktopDir = root_ / "Desktop";
    places_.settings.autostartDir = root_ / "config" / "autostart";
    places_.settings.installedExe = root_ / "install" / "Lanterna3";
    places_.settings.findDrive = nullptr;
    // A fixed 5.9 GiB, so the label should read 5 GB.
    places_.freeBytes = [](const fs::path&) {
      return std::optional<std::uint64_t>(static_cast<std::uint64_t>(5.9 * kGiB));
    };
    // mountType_ is read at call time through this, so a case can change it after the places were
    // copied into a dialog.
    places_.mountType = [this](const fs::path&) { return mountType_; };
    app_.client->downloadDir = Utf8ToWide((root_ / "downloads").string());
    // Makes App() return this context, which the dialog reads and Apply changes.
    SetApp(&app_);
  }
  void TearDown() override {
    // Destroys any dialog a test left open, so the next test starts with Current() null and the
    // folder can be removed.
    if (COptionDlg* dialog = COptionDlg::Current())
      dialog->DestroyWindow();
    SetApp(nullptr);
    fs::remove_all(root_);
  }

  COptionDlg* Open() {
    COptionDlg* dialog = COptionDlg::Open(0, places_);
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }
  static void Click(COptionDlg* dialog, const char* name) {
    CPaintManagerUI& pm = dialog->GetPaintManagerUI();
    CControlUI* control = pm.FindControl(name);
    ASSERT_NE(control, nullptr) << name;
    pm.SendNotify(control, "click");
    PumpPendingMessages();  // a close is queued
  }
  static COptionUI* Option(COptionDlg* dialog, const char* name) {
    return dynamic_cast<COptionUI*>(dialog->GetPaintManagerUI().FindControl(name));
  }
  static std::string Text(COptionDlg* dialog, const char* name) {
    CControlUI* control = dialog->GetPaintManagerUI().FindControl(name);
    return control != nullptr ? control->GetText() : "<missing>";
  }
  // Answers the next message dialog with its close button and keeps its text.
  void AnswerMessages() { g_timeout_add(5, &OptionDlgTest::TryAnswer, this); }
  // Runs every 5 ms inside the message dialog's modal loop until a dialog is up. It then records
  // the text, closes the dialog as dismissed and removes itself, so it answers exactly one dialog.
  static gboolean TryAnswer(gpointer data) {
    auto* self = static_cast<OptionDlgTest*>(data);
    CMessage* message = CMessage::Topmost();
    if (message == nullptr)
      return G_SOURCE_CONTINUE;
    self->shown_.push_back(WideToUtf8(message->GetText()));
    message->Close(kMessageDismissed);
    return G_SOURCE_REMOVE;
  }
  bool ShortcutExists() const {
    return fs::exists(places_.settings.desktopDir / "灯笼助手.desktop");
  }
  bool AutorunExists() const {
    return fs::exists(places_.settings.autostartDir / "Lanterna3.desktop");
  }

  fs::path root_;
  OptionDlgPlaces places_;
  std::string mountType_ = "tmpfs";
  std::vector<std::string> shown_;
  testing::ScopedEnv env_;
  // One client context per test, built from default settings. Tests set its client flags before
  // calling Open.
  AppContext app_{{u"prog"}, Settings::Defaults()};
};

TEST_F(OptionDlgTest, ShowsTheSettings) {
  // With noClose true, NoClose should be selected and ToClose clear.
  app_.client->noClose = true;
  app_.client->desktop = false;
  app_.client->autoRun = true;
  COptionDlg* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetWindowText(), "optionframe");
  EXPECT_EQ(Text(dialog, "SaveDir"), (root_ / "downloads").string());
  EXPECT_EQ(Text(dialog, "DiskSpace"), "剩余: 5 GB") << "5.9 GiB free";
  EXPECT_TRUE(Option(dialog, "NoClose")->IsSelected());
  EXPECT_FALSE(Option(dialog, "ToClose")->IsSelected());
  EXPECT_FALSE(Option(dialog, "CreateIco")->IsSelected());
  EXPECT_TRUE(Option(dialog, "AutoRun")->IsSelected());

  const fs::path file = fs::path(LANTERNA_RENDER_DIR) / "OptionDlg.png";
  fs::create_directories(file.parent_path());
  std::string error;
  EXPECT_TRUE(RenderWindowToPng(*dialog, file, &error)) << error;

  // Cancal, the skin's cancel name, closes with 0 and writes nothing.
  Click(dialog, "Cancal");
  EXPECT_EQ(COptionDlg::Current(), nullptr);
  EXPECT_FALSE(fs::exists(places_.settings.optionFile)) << "cancel changes nothing";
}

TEST_F(OptionDlgTest, ChoiceDirAcceptsOnlyExistingLocalFolders) {
  struct Case {
    std::string picked;
    std::string mountType;
    std::string message;  // empty: taken
  };
  const std::string picked = (root_ / "picked").string();
  // The folder checks come before the mount type. "/" fails the length check before its ext4 type
  // is looked at, and the long path under picked fails the same check.
  const std::vector<Case> cases = {
      {picked, "fuse.sshfs", kFolderNotLocal},
      {picked, "cifs", kFolderNotLocal},
      {picked, "nfs", kFolderNotLocal},
      {(root_ / "missing").string(), "tmpfs", kFolderMissing},
      {"/", "ext4", kFolderMissing},  // too short
      {picked + "/" + std::string(300, 'x'), "tmpfs", kFolderMissing},
      {picked, "tmpfs", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picked.substr(0, 80) + " " + c.mountType);
    shown_.clear();
    mountType_ = c.mountType;
    env_.Set("LANTERNA_FOLDER_PICKER_RESULT", c.picked);
    COptionDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    // Only rejected folders raise a message, so an answer is queued only then.
    if (!c.message.empty())
      AnswerMessages();
    // The message dialog's modal loop runs inside this click, and TryAnswer ends it.
    Click(dialog, "ChoiceDir");
    if (c.message.empty()) {
      EXPECT_TRUE(shown_.empty());
      EXPECT_EQ(Text(dialog, "SaveDir"), c.picked);
    } else {
      EXPECT_EQ(shown_, std::vector<std::string>{c.message});
      // A rejected folder leaves SaveDir showing the folder from the client settings.
      EXPECT_EQ(Text(dialog, "SaveDir"), (root_ / "downloads").string()) << "keeps its text";
    }
    dialog->DestroyWindow();
  }
}

TEST_F(OptionDlgTest, CancelledPickerChangesNothing) {
  // An empty picker result stands for a cancelled picker.
  env_.Set("LANTERNA_FOLDER_PICKER_RESULT", "");
  COptionDlg* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  Click(dialog, "ChoiceDir");
  EXPECT_EQ(Text(dialog, "SaveDir"), (root_ / "downloads").string());
}

TEST_F(OptionDlgTest, ApplyWritesWhatTheLoaderReadsBack) {
  app_.options.OrderName = "kept";
  env_.Set("LANTERNA_FOLDER_PICKER_RESULT", (root_ / "picked").string());
  COptionDlg* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  Click(dialog, "ChoiceDir");
  Option(dialog, "ToClose")->Selected(false, false);
  Option(dialog, "NoClose")->Selected(true, false);
  Option(dialog, "CreateIco")->Selected(true, false);
  Option(dialog, "AutoRun")->Selected(true, false);
  // Apply writes both entries, stores the folder and the options file, then closes the dialog with
  // 1.
  Click(dialog, "Apply");
  EXPECT_EQ(COptionDlg::Current(), nullptr);
  EXPECT_TRUE(ShortcutExists());
  EXPECT_TRUE(AutorunExists());
  EXPECT_EQ(WideToUtf8(app_.client->downloadDir), (root_ / "picked").string());
  EXPECT_EQ(ShellOwnFolders().back(), root_ / "picked") << "the shell may open it";

  // A second start reads the same settings.
  AppContext next{{u"prog"}, Settings::Defaults()};
  // The shell folder is cleared first, so the next check shows that LoadSettings handed it over
  // again.
  SetShellDownloadDir({});
  ASSERT_TRUE(LoadSettings(next, places_.settings));
  EXPECT_EQ(ShellOwnFolders().back(), root_ / "picked") << "start-up hands it to the shell";
  EXPECT_FALSE(next.newUser);
  EXPECT_EQ(WideToUtf8(next.client->downloadDir), (root_ / "picked").string());
  EXPECT_TRUE(next.client->noClose);
  EXPECT_TRUE(next.client->desktop);
  EXPECT_TRUE(next.client->autoRun);
  // OrderName is not a dialog setting. It survives because Apply copies it from app_.options.
  EXPECT_EQ(next.client->orderName, "kept");

  // Reopened, the dialog shows what was applied.
  dialog = Open();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(Option(dialog, "CreateIco")->IsSelected());
  EXPECT_TRUE(Option(dialog, "AutoRun")->IsSelected());
  EXPECT_TRUE(Option(dialog, "NoClose")->IsSelected());
  EXPECT_EQ(Text(dialog, "SaveDir"), (root_ / "picked").string());

  // Clearing the boxes removes neither entry.
  Option(dialog, "CreateIco")->Selected(false, false);
  Option(dialog, "AutoRun")->Selected(false, false);
  Click(dialog, "Apply");
  // Apply never deletes these entries, so unchecking the boxes changes the flags but leaves the
  // files in place.
  EXPECT_TRUE(ShortcutExists());
  EXPECT_TRUE(AutorunExists());
  EXPECT_FALSE(app_.client->desktop);
  EXPECT_FALSE(app_.client->autoRun);
}

TEST_F(OptionDlgTest, EmptySaveDirAppliesTheRestButWritesNoFile) {
  app_.client->noClose = true;
  COptionDlg* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  // An empty SaveDir makes Apply return right after storing the flags.
  dialog->GetPaintManagerUI().FindControl("SaveDir")->SetText("");
  Option(dialog, "ToClose")->Selected(true, false);
  Option(dialog, "AutoRun")->Selected(true, false);
  Click(dialog, "Apply");
  EXPECT_FALSE(fs::exists(places_.settings.optionFile));
  EXPECT_FALSE(app_.client->noClose);
  EXPECT_TRUE(app_.client->autoRun);
  EXPECT_TRUE(AutorunExists());
  // downloadDir keeps its value from SetUp because the empty folder was never stored.
  EXPECT_EQ(WideToUtf8(app_.client->downloadDir), (root_ / "downloads").string());
}

TEST_F(OptionDlgTest, UnknownFreeSpaceKeepsTheLabel) {
  places_.freeBytes = [](const fs::path&) { return std::optional<std::uint64_t>(); };
  COptionDlg* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  // freeBytes gives no value, so the label keeps the skin's placeholder text.
  EXPECT_EQ(Text(dialog, "DiskSpace"), "剩余: -- GB");
}

TEST_F(OptionDlgTest, CloseButtonChangesNothing) {
  COptionDlg* dialog = Open();
  ASSERT_NE(dialog, nullptr);
  Option(dialog, "AutoRun")->Selected(true, false);
  // closebtn closes with 0 without running Apply, so the checked AutoRun is neither stored nor
  // written.
  Click(dialog, "closebtn");
  EXPECT_EQ(COptionDlg::Current(), nullptr);
  EXPECT_FALSE(app_.client->autoRun);
  EXPECT_FALSE(AutorunExists());
}

}  // namespace
}  // namespace lanterna
