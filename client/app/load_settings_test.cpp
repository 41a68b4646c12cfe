/*
 * Tests LoadSettings against a temporary tree, unique to each test, that holds an install folder,
 * a drive folder and an executable folder. SetUp redirects every SettingsPlaces path and the drive
 * finder into that tree. Each test sets the init call's switches, runs the step, and checks
 * several results: ClientInfo, Option.json (byte for byte or decoded), the shortcut and autostart
 * files, the log, and the captured message boxes.
 */
#include "client/app/load_settings.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "client/app/app_context.h"
#include "client/app/options.h"
#include "client/platform/log.h"
#include "client/platform/testing/message_box_capture.h"

namespace lanterna {
namespace {
namespace fs = std::filesystem;

class LoadSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name combines the process id and the test name, so concurrent runs and separate
    // tests never share files. remove_all clears anything an aborted run left behind.
    root_ = fs::temp_directory_path() /
            ("lanterna-settings-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "install" / "Data");
    fs::create_directories(root_ / "drive");
    fs::create_directories(root_ / "exe");
    // Creates the installed executable file that the shortcut and autostart entry refer to.
    std::ofstream(root_ / "install" / "Lanterna3") << "x";
    places_.optionFile = root_ / "install" / "Data" / "Option.json";
    places_.desktopDir = root_ / "Desktop";
    places_.autostartDir = root_ / "config" / "autostart";
    places_.installedExe = root_ / "install" / "Lanterna3";
    // The finder returns the drive folder with 120 as its second field, unless noDrive_ is set.
    // Setting noDrive_ forces the fallback beside the executable.
    places_.findDrive = [this]() -> std::optional<RoomiestDrive> {
      if (noDrive_)
        return std::nullopt;
      return RoomiestDrive{root_ / "drive", 120};
    };
    // exeDir points at an existing folder, so the fallback can create "Lanterna" inside it.
    app_.client->exeDir = (root_ / "exe").string();
  }
  // Removing the root also removes the desktop and autostart folders, which live under it.
  void TearDown() override { fs::remove_all(root_); }

  void WriteFile(const std::string& text) { std::ofstream(places_.optionFile) << text; }
  // Decodes the written file back. A failed Decode fails the test but the record is still
  // returned.
  Options FileOptions() {
    Options options;
    const std::string text = ReadWholeFile(places_.optionFile);
    const JsonDocument doc = ParseJsonText(text);
    EXPECT_TRUE(Decode(JsonCursor(&doc), options)) << "the settings file holds no settings";
    return options;
  }
  // Gives the folder as UTF-8, so it can be compared with path strings.
  std::string Downloads() const { return WideToUtf8(app_.client->downloadDir); }
  bool ShortcutExists() const { return fs::exists(places_.desktopDir / "灯笼助手.desktop"); }
  bool AutorunExists() const { return fs::exists(places_.autostartDir / "Lanterna3.desktop"); }

  fs::path root_;
  testing::MessageBoxCapture boxes_;
  SettingsPlaces places_;
  bool noDrive_ = false;
  AppContext app_{{u"prog"}, Settings::Defaults()};
};

TEST_F(LoadSettingsTest, FirstRunTakesTheInitDefaultsAndWritesTheFile) {
  app_.initConfig.desktop = true;
  app_.initConfig.autorun = false;
  app_.initConfig.noclose = true;
  app_.initConfig.advice = "https://127.0.0.1:47443/advice";
  // No Option.json exists yet, so ReadOptions yields code 0. This makes a first run, and the
  // folder goes onto the drive.
  ASSERT_TRUE(LoadSettings(app_, places_));

  EXPECT_TRUE(app_.newUser);
  EXPECT_EQ(Downloads(), (root_ / "drive" / "Lanterna").string());
  EXPECT_TRUE(fs::is_directory(root_ / "drive" / "Lanterna"));
  EXPECT_TRUE(ShortcutExists());
  EXPECT_FALSE(AutorunExists());
  // The fields follow Options order: code, SaveDir, OrderName, NoClose, Desktop, AutoRun. The
  // three switches are the init call's: true, true, false.
  EXPECT_EQ(FileOptions(), (Options{200, Downloads(), "", true, true, false}));
  // Checks the exact serialisation, including member order and an empty OrderName written even
  // though ClientInfo shows "ruri".
  EXPECT_EQ(ReadWholeFile(places_.optionFile),
            "{\"code\":200,\"data\":{\"SaveDir\":\"" + Downloads() +
                "\",\"OrderName\":\"\",\"NoClose\":true,\"Desktop\":true,\"AutoRun\":false}}");
  const ClientInfo& client = *app_.client;
  EXPECT_TRUE(client.noClose);
  EXPECT_TRUE(client.desktop);
  EXPECT_FALSE(client.autoRun);
  EXPECT_EQ(client.orderName, "ruri");
  EXPECT_EQ(client.advice, "https://127.0.0.1:47443/advice");
}

TEST_F(LoadSettingsTest, ValidFileIsKeptAsItIs) {
  fs::create_directories(root_ / "mine");
  const std::string text = "{\"code\":200,\"data\":{\"SaveDir\":\"" + (root_ / "mine").string() +
                           "\",\"OrderName\":\"vip\",\"NoClose\":false,\"Desktop\":false,"
                           "\"AutoRun\":true}}";
  WriteFile(text);
  app_.initConfig.desktop = true;  // only a first run takes these
  ASSERT_TRUE(LoadSettings(app_, places_));
  EXPECT_FALSE(app_.newUser);
  EXPECT_EQ(Downloads(), (root_ / "mine").string());
  EXPECT_EQ(app_.client->orderName, "vip");
  EXPECT_TRUE(app_.client->autoRun);
  EXPECT_FALSE(app_.client->desktop);
  EXPECT_FALSE(ShortcutExists());
  EXPECT_FALSE(AutorunExists()) << "the entry is made on a first run only";
  // A byte-for-byte match shows that a kept file is not rewritten.
  EXPECT_EQ(ReadWholeFile(places_.optionFile), text) << "the file is not rewritten";
}

TEST_F(LoadSettingsTest, DeletedSaveDirStartsOverWithTheInitSwitches) {
  // The file is well formed, but its SaveDir does not exist, so the run is a first run. The init
  // switches replace the file's, while OrderName "x" is kept.
  WriteFile("{\"code\":200,\"data\":{\"SaveDir\":\"" + (root_ / "gone").string() +
            "\",\"OrderName\":\"x\",\"NoClose\":true,\"Desktop\":false,\"AutoRun\":false}}");
  app_.initConfig.noclose = false;
  app_.initConfig.desktop = false;
  app_.initConfig.autorun = true;
  ASSERT_TRUE(LoadSettings(app_, places_));
  EXPECT_TRUE(app_.newUser);
  EXPECT_EQ(Downloads(), (root_ / "drive" / "Lanterna").string());
  EXPECT_TRUE(AutorunExists());
  EXPECT_EQ(FileOptions(), (Options{200, Downloads(), "x", false, false, true}));
  EXPECT_EQ(app_.client->orderName, "x");
}

TEST_F(LoadSettingsTest, ExistingAutostartEntryIsLeftUnchanged) {
  fs::create_directories(places_.autostartDir);
  // An autostart entry with other content already exists, and a first run with autorun on must
  // leave it unchanged.
  std::ofstream(places_.autostartDir / "Lanterna3.desktop") << "user's own";
  app_.initConfig.autorun = true;
  ASSERT_TRUE(LoadSettings(app_, places_));
  EXPECT_EQ(ReadWholeFile(places_.autostartDir / "Lanterna3.desktop"), "user's own");
  EXPECT_TRUE(app_.client->autoRun);
}

TEST_F(LoadSettingsTest, UnusableFilesTakeTheFirstRunPath) {
  fs::create_directories(root_ / "mine");
  const std::string saveDir = (root_ / "mine").string();
  // What the log says of each file ("" when nothing: the file is missing or read well).
  const struct {
    std::string text;
    std::string logged;
  } cases[] = {
      {"", ""},
      {"{\"code\":200,\"data\":{\"SaveDir\":", "is unreadable"},  // cut short
      {"\xff\xfe garbage", "is unreadable"},                      // not JSON at all
      {"[1,2,3]", "is unreadable"},                               // not an object
      {"{\"other\":1}", "holds no settings"},
      {"{\"code\":\"200\",\"data\":{\"SaveDir\":\"" + saveDir + "\"}}", "is unreadable"},
      {"{\"code\":200,\"data\":{\"SaveDir\":\"" + saveDir + "\",\"NoClose\":0.5}}",
       "is unreadable"},
      {"{\"code\":500,\"data\":{\"SaveDir\":\"" + saveDir + "\"}}", ""},
      {"{\"code\":200,\"data\":{\"SaveDir\":\"\"}}", ""},
  };
  // The cases cover a missing file, a truncated file and binary bytes. They also cover a
  // non-object, an object without settings, and two wrong member types (a string code and a
  // fractional boolean). The last two decode but fail the use test (code 500, empty SaveDir) and
  // log nothing.
  const fs::path logFile = root_ / "lanterna.log";
  for (const auto& c : cases) {
    // A fresh AppContext per case stops the folder and newUser of one case from reaching the next.
    AppContext app({u"prog"}, Settings::Defaults());
    app.client->exeDir = (root_ / "exe").string();
    WriteFile(c.text);
    // Deleting the log before opening it leaves only this case's lines to search.
    fs::remove(logFile);
    LogOptions log;
    log.file = logFile;
    ASSERT_TRUE(OpenLog(log));
    const bool loaded = LoadSettings(app, places_);
    CloseLog();
    ASSERT_TRUE(loaded) << c.text;
    EXPECT_TRUE(app.newUser) << c.text;
    // The drive folder made by the first case still exists, so later cases just find it again.
    EXPECT_EQ(WideToUtf8(app.client->downloadDir), (root_ / "drive" / "Lanterna").string());
    EXPECT_EQ(FileOptions().code, 200u) << c.text;
    const std::string logged = ReadWholeFile(logFile);
    if (c.logged.empty())
      EXPECT_EQ(logged.find("settings file"), std::string::npos) << c.text << "\n" << logged;
    else
      EXPECT_NE(logged.find("settings file " + places_.optionFile.string() + " " + c.logged),
                std::string::npos)
          << c.text << "\n"
          << logged;
  }
  EXPECT_EQ(boxes_.Text(), "") << "nothing is shown for a bad settings file";
}

TEST_F(LoadSettingsTest, EmptyOrderNameGivesRuri) {
  fs::create_directories(root_ / "mine");
  WriteFile("{\"code\":200,\"data\":{\"SaveDir\":\"" + (root_ / "mine").string() +
            "\",\"OrderName\":\"\"}}");
  // The preset value shows that an empty OrderName in the file overwrites it with "ruri".
  app_.client->orderName = "other";
  ASSERT_TRUE(LoadSettings(app_, places_));
  EXPECT_EQ(app_.client->orderName, "ruri");
}

TEST_F(LoadSettingsTest, WithoutADriveTheFolderGoesBesideTheExecutable) {
  noDrive_ = true;
  ASSERT_TRUE(LoadSettings(app_, places_));
  EXPECT_EQ(Downloads(), (root_ / "exe" / "Lanterna").string());
}

TEST_F(LoadSettingsTest, NoFolderOrNoFileEndsWithTheirMessages) {
  noDrive_ = true;
  // The parent of this folder does not exist, so create_directory fails. With no drive either, no
  // folder is usable and the first message box appears.
  app_.client->exeDir = (root_ / "no" / "such").string();
  EXPECT_FALSE(LoadSettings(app_, places_));
  EXPECT_EQ(boxes_.Text(), "发生错误#1\t无法创建下载目录，请检查是否具有写入权限！\n");
  // The failed pick leaves the folder cleared.
  EXPECT_TRUE(app_.client->downloadDir.empty());

  boxes_.Clear();
  noDrive_ = false;
  // The Data folder here does not exist. Reading gives a first run and the drive folder is picked,
  // but the file cannot be written, so the second message box appears.
  places_.optionFile = root_ / "install" / "NoData" / "Option.json";
  EXPECT_FALSE(LoadSettings(app_, places_));
  EXPECT_EQ(boxes_.Text(), "发生错误\t无法创建配置文件，请检查是否具有写入权限！\n");
}

}  // namespace
}  // namespace lanterna
