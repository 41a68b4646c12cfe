// The first run end to end, as a user lives it: a fresh home, the downloaded
// distributable started as a process of its own against the demo store. It
// installs itself and starts the installed copy; the store front asks the
// client to check its options, and for a new user the options dialog opens.
// The user changes the download folder in the folder picker and applies, quits
// through the main menu, and starts the client again: no options dialog this
// time, and the options show the folder chosen. All input goes through the X
// display (XTest) into the client's windows; where a control lies comes from
// the same skin laid out in this process. Pictures of the screen are kept
// beside the other renderings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/app/options.h"
#include "client/kit/testing/skin_layout.h"
#include "client/kit/testing/x_user.h"
#include "client/service/json_cursor.h"
#include "client/service/json_document.h"
#include "client/service/json_error.h"
#include "client/ui/option_dlg.h"
#include "store/testing/demo_store.h"

extern char** environ;

namespace lanterna {
namespace {

namespace fs = std::filesystem;
using xuser::Desktop;
using xuser::WaitFor;
using xuser::XWin;

// Bounds: the first start installs 30 MB and starts the web engine; the store
// front's first load on a busy machine takes a while.
constexpr int kInstallMs = 90000;
constexpr int kFirstWindowMs = 120000;
constexpr int kDialogMs = 20000;
constexpr int kExitMs = 30000;

// The title of the demo store's login page, which the login frame shows.
constexpr char kLoginTitle[] = "登录灯笼游戏";

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The parent and executable of a process, from /proc.
pid_t ParentOf(pid_t pid) {
  // pid (comm) state ppid: comm may hold spaces, so read on after the last ')'.
  const std::string all = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = all.rfind(')');
  if (close == std::string::npos)
    return -1;
  std::istringstream rest(all.substr(close + 1));
  std::string state;
  pid_t parent = -1;
  rest >> state >> parent;
  return parent;
}

fs::path ExecutableOf(pid_t pid) {
  std::error_code ec;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
}

std::vector<pid_t> ChildrenOfThisProcess() {
  std::vector<pid_t> children;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (ParentOf(pid) == getpid())
      children.push_back(pid);
  }
  return children;
}

// Exit code of a child, waiting at most `ms`; -1 when it did not end.
int WaitExit(pid_t pid, int ms) {
  int status = 0;
  pid_t done = 0;
  WaitFor([&] { return (done = ::waitpid(pid, &status, WNOHANG)) != 0; }, ms);
  if (done != pid)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class FirstRunRoad : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The installed copy is started detached by the downloaded one, which then
    // ends: it becomes this process's child, so the test can wait for it.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }

  void SetUp() override {
    ASSERT_TRUE(desktop_.Usable()) << "an X display with XTest is needed (run under Xvfb)";
    store_ = DemoStore::Start(false);
    for (const fs::path& dir : {home_ / ".config", downloads_, chosen_, tmp_, runtime_})
      fs::create_directories(dir);
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);
    // A desktop user's folders (xdg-user-dirs): the first run's download folder
    // goes into the user's download folder, inside the test's home.
    std::ofstream(home_ / ".config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";

    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const size_t eq = entry.find('=');
      vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    vars.erase("LANTERNA_FOLDER_PICKER_RESULT");
    vars["HOME"] = home_.string();
    vars["XDG_DATA_HOME"] = (home_ / ".local/share").string();
    vars["XDG_CONFIG_HOME"] = (home_ / ".config").string();
    vars["XDG_CACHE_HOME"] = (home_ / ".cache").string();
    vars["XDG_STATE_HOME"] = (home_ / ".local/state").string();
    vars["XDG_RUNTIME_DIR"] = runtime_.string();
    vars["TMPDIR"] = tmp_.string();
    vars["LANTERNA_API_HOST"] = store_->BaseUrl();
    vars["LANTERNA_UI_HOST"] = store_->BaseUrl();
    vars["LANTERNA_FILELIST_HOST"] = store_->BaseUrl();
    vars["LANTERNA_CA_FILE"] = store_->CaFile();
    vars["LANTERNA_LOG_STDERR"] = "1";
    // In the sanitizer build LeakSanitizer's tracer itself crashes at the end of
    // the whole client (signal 11 in the tracer, after "exit code 0"), which
    // turns a clean exit into 1. The client's code is leak-checked by the
    // in-process tests; here the exit code is what is checked.
    if (auto asan = vars.find("ASAN_OPTIONS"); asan != vars.end())
      asan->second += ":detect_leaks=0";
    for (const auto& [k, v] : vars)
      env_.push_back(k + "=" + v);
  }

  void TearDown() override {
    // The client ends whatever happened; then what it started (WebKit's
    // processes, which came to this process when it ended) is waited for,
    // bounded, and ended.
    if (client_ > 0 && WaitExit(client_, 0) < 0) {
      ::kill(client_, SIGKILL);
      WaitExit(client_, kExitMs);
    }
    std::vector<pid_t> left;
    WaitFor(
        [&] {
          left.clear();
          for (pid_t pid : ChildrenOfThisProcess()) {
            if (ExecutableOf(pid).filename() == "lanterna-store")
              continue;
            if (WaitExit(pid, 0) < 0)
              left.push_back(pid);
          }
          return left.empty();
        },
        10000);
    for (pid_t pid : left) {
      ::kill(pid, SIGKILL);
      WaitExit(pid, 5000);
    }
    store_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Starts `program` as the user would, with the test's home; output to the log.
  pid_t Start(const fs::path& program, const std::vector<std::string>& args, const fs::path& cwd) {
    std::vector<std::string> argText{program.string()};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argText)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env_)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }

  // The installed copy that the downloaded one started (now this process's child).
  pid_t WaitForInstalledCopy() {
    pid_t found = -1;
    WaitFor(
        [&] {
          for (pid_t pid : ChildrenOfThisProcess()) {
            if (ExecutableOf(pid) == installed_)
              found = pid;
          }
          return found > 0;
        },
        kDialogMs);
    return found;
  }

  std::string ClientLog() const { return "\nclient log:\n" + ReadText(log_); }

  // Clicks the control `name` of the client's window `w`, built from `skin`.
  void Click(const XWin& w, const std::string& skin, const std::string& name,
             const std::vector<std::string>& hidden = {}) {
    xuser::SkinLayout layout(skin, hidden);
    const auto rects = layout.LayOut(w.width, w.height);
    const auto it = rects.find(name);
    ASSERT_NE(it, rects.end()) << name << " is not a control of " << skin;
    const UiRect& r = it->second;
    ASSERT_GT(r.right, r.left) << name << " has no size in " << skin;
    desktop_.ClickAt(w.x + (r.left + r.right) / 2, w.y + (r.top + r.bottom) / 2);
  }

  // A picture of everything the client shows now.
  void Picture(const std::string& name) {
    // What was just mapped is drawn a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const fs::path file = fs::path(LANTERNA_RENDER_DIR) / name;
    EXPECT_TRUE(xuser::SaveScreenPicture(xuser::Around(desktop_.WindowsOf(client_)), file)) << file;
  }

  Options SavedOptions() const {
    Options options;
    try {
      const JsonDocument doc = ParseJsonText(ReadText(install_ / "Data/Option.json"));
      EXPECT_TRUE(Decode(JsonCursor(&doc), options)) << "Option.json holds no settings";
    } catch (const JsonError& e) {
      ADD_FAILURE() << "Option.json: " << e.what();
    }
    return options;
  }

  // The store front asks for the sign-in (no account yet): the user closes the
  // login frame, whose window carries the login page's title.
  void DeclineSignIn(const std::string& picture = {}) {
    const std::optional<XWin> login = desktop_.WaitForWindow(client_, kLoginTitle, kFirstWindowMs);
    ASSERT_TRUE(login) << desktop_.AllWindows(client_) << ClientLog();
    if (!picture.empty())
      Picture(picture);
    Click(*login, "LoginDlg.xml", "closebtn");
    ASSERT_TRUE(desktop_.WaitUntilGone(client_, kLoginTitle, kDialogMs))
        << desktop_.Titles(client_);
  }

  // Clicks a control of the main window (its title bar as the store front
  // leaves it: the loading ring hidden).
  void ClickMain(const std::string& name) {
    const std::optional<XWin> main = desktop_.Find(client_, "Lanterna3.0");
    ASSERT_TRUE(main) << desktop_.AllWindows(client_);
    Click(*main, "ReleaseDlg.xml", name, {"LoadingBar"});
  }

  // Opens the main menu under "menubtn" and chooses an item.
  void ChooseFromMenu(const std::string& item) {
    ASSERT_NO_FATAL_FAILURE(ClickMain("menubtn"));
    const std::optional<XWin> menu = desktop_.WaitForWindow(client_, "menu", kDialogMs);
    ASSERT_TRUE(menu) << desktop_.AllWindows(client_);
    Click(*menu, "Menu.xml", item);
  }

  // Main menu, "MenuClose", "confirm" in the exit prompt: the client ends with 0.
  void QuitThroughTheMenu(const std::string& picture = {}) {
    ASSERT_NO_FATAL_FAILURE(ChooseFromMenu("MenuClose"));
    const std::optional<XWin> prompt = desktop_.WaitForWindow(client_, "msgframe", kDialogMs);
    ASSERT_TRUE(prompt) << desktop_.AllWindows(client_);
    if (!picture.empty())
      Picture(picture);
    Click(*prompt, "PromptDlg.xml", "confirm_btn");
    const int code = WaitExit(client_, kExitMs);
    if (code >= 0)
      client_ = -1;  // ended and reaped; otherwise the tear-down ends it
    EXPECT_EQ(code, 0) << ClientLog();
  }

  Desktop desktop_;
  std::unique_ptr<DemoStore> store_;
  fs::path root_ = fs::temp_directory_path() / ("first_run_e2e_" + std::to_string(getpid()));
  fs::path home_ = root_ / "home";
  fs::path downloads_ = home_ / "Downloads";
  fs::path chosen_ = home_ / "Games" / "Lanterna";
  fs::path tmp_ = root_ / "tmp";
  fs::path runtime_ = root_ / "runtime";
  fs::path log_ = root_ / "client.log";
  fs::path install_ = home_ / ".local/share/Lanterna3";
  fs::path installed_ = install_ / "Lanterna3";
  std::vector<std::string> env_;
  pid_t client_ = -1;
};

TEST_F(FirstRunRoad, NewUserChoosesTheDownloadFolderAndTheNextStartUsesIt) {
  // The download: installs itself, starts the installed copy and ends.
  const pid_t download = Start(LANTERNA_PACKAGE, {}, downloads_);
  ASSERT_GT(download, 0);
  ASSERT_EQ(WaitExit(download, kInstallMs), 0) << ClientLog();
  client_ = WaitForInstalledCopy();
  ASSERT_GT(client_, 0) << ClientLog();

  // A new user: the store front's check opens the options dialog, and the
  // sign-in the store front asks for comes over it; the user declines that.
  std::optional<XWin> options = desktop_.WaitForWindow(client_, "optionframe", kFirstWindowMs);
  ASSERT_TRUE(options) << desktop_.AllWindows(client_) << ClientLog();
  ASSERT_NO_FATAL_FAILURE(DeclineSignIn("first-run-start.png"));
  Picture("first-run-options.png");
  const Options firstRun = SavedOptions();
  EXPECT_EQ(firstRun.code, 200u);
  EXPECT_EQ(firstRun.SaveDir, (downloads_ / "Lanterna").string());

  // "更改": the folder picker; the user pastes the folder's path into its
  // location field (Ctrl+L; typed, the field's completion would race the keys)
  // and presses Enter.
  Click(*options, "OptionDlg.xml", "ChoiceDir");
  const std::optional<XWin> picker = desktop_.WaitForWindow(client_, kChooseFolderTitle, kDialogMs);
  ASSERT_TRUE(picker) << desktop_.Titles(client_);
  desktop_.MoveTo(picker->x + picker->width / 2, picker->y + 12);
  desktop_.Key("l", {"Control_L"});
  ASSERT_TRUE(desktop_.Paste(chosen_.string(), kDialogMs)) << "the picker did not read the path";
  Picture("first-run-folder-picker.png");
  desktop_.Key("Return");
  ASSERT_TRUE(desktop_.WaitUntilGone(client_, kChooseFolderTitle, kDialogMs))
      << desktop_.Titles(client_);
  Picture("first-run-folder-chosen.png");

  // "应用": the dialog goes and the settings name the new folder.
  Click(*options, "OptionDlg.xml", "Apply");
  ASSERT_TRUE(desktop_.WaitUntilGone(client_, "optionframe", kDialogMs))
      << desktop_.Titles(client_);
  const Options applied = SavedOptions();
  EXPECT_EQ(applied.code, 200u);
  EXPECT_EQ(applied.SaveDir, chosen_.string());
  EXPECT_EQ(applied.NoClose, firstRun.NoClose);

  // Back to the store front in the same session ("游戏商店"): it asks for the
  // sign-in again, but the options stay closed.
  ASSERT_NO_FATAL_FAILURE(ClickMain("SingleBar"));
  ASSERT_NO_FATAL_FAILURE(DeclineSignIn());
  EXPECT_FALSE(desktop_.Find(client_, "optionframe").has_value());

  ASSERT_NO_FATAL_FAILURE(QuitThroughTheMenu("first-run-exit-prompt.png"));

  // The next start (the installed copy, as its desktop entry starts it): the
  // user has settings, so the store front's check opens nothing.
  client_ = Start(installed_, {"/fix"}, home_);
  ASSERT_GT(client_, 0);
  ASSERT_NO_FATAL_FAILURE(DeclineSignIn());
  EXPECT_FALSE(WaitFor([&] { return desktop_.Find(client_, "optionframe").has_value(); }, 3000))
      << "the options dialog opened for a user who has settings";
  Picture("second-run-store.png");

  // The options, opened from the main menu, show the folder chosen.
  ASSERT_NO_FATAL_FAILURE(ChooseFromMenu("OpenOption"));
  options = desktop_.WaitForWindow(client_, "optionframe", kDialogMs);
  ASSERT_TRUE(options) << desktop_.Titles(client_);
  Picture("second-run-options.png");
  Click(*options, "OptionDlg.xml", "Cancal");
  ASSERT_TRUE(desktop_.WaitUntilGone(client_, "optionframe", kDialogMs));
  EXPECT_EQ(SavedOptions().SaveDir, chosen_.string());

  ASSERT_NO_FATAL_FAILURE(QuitThroughTheMenu());
}

// The input helpers' waits end at their bounds when nobody answers: no window
// of a process that shows none, no reader for a paste.
TEST(DesktopUser, WaitsEndAtTheirBoundsWhenNobodyAnswers) {
  Desktop desktop;
  ASSERT_TRUE(desktop.Usable());
  EXPECT_FALSE(desktop.WaitForWindow(getpid(), "optionframe", 300).has_value());
  EXPECT_FALSE(desktop.Paste("/nowhere", 300));
}

}  // namespace
}  // namespace lanterna
