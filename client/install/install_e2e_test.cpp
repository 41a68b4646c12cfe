// The install step end to end: the packed probe (a stand-in client that runs only
// the install step) is started as a real process in a temporary home, from a
// download folder and from the install folder. Relaunched copies are reaped
// through the child-subreaper flag, so their exit codes are checked too.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "client/install/file_list.h"
#include "client/install/install_test_support.h"
#include "client/install/payload_archive.h"
#include "tools/pack/payload_writer.h"

// The process's own environment, copied into every child so variables such as PATH carry over
// beneath the test's overrides.
extern char** environ;

namespace lanterna {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// The message-box log holds caption, tab, text and newline; this line already includes its
// caption, while kResourceBroken is joined with a caption per case.
constexpr char kDataLoadFailed[] = "错误\t数据加载失败，文件可能被破坏，请重新下载使用！\n";
constexpr char kResourceBroken[] = "无法获取资源文件，文件已损坏，请重新下载使用！";

// Data/Resource.dat as the skins ship it: a zip whose entries are AES-256 encrypted.
std::string MakeSkinArchive(const fs::path& path, const std::string& password) {
  int error = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // sizeof kSkin - 1 leaves out the terminating NUL; the buffer is static because libzip reads it
  // only when zip_close writes the archive.
  static const char kSkin[] = "<Window size=\"400,300\"/>";
  zip_source_t* source = zip_source_buffer(zip, kSkin, sizeof kSkin - 1, 0);
  const zip_int64_t index = zip_file_add(zip, "LoadingDlg.xml", source, 0);
  // The entry can be opened only with this password; the last test sets LANTERNA_SKIN_PASSWORD to
  // another one to reach exit code 8.
  zip_file_set_encryption(zip, static_cast<zip_uint64_t>(index), ZIP_EM_AES_256, password.c_str());
  zip_close(zip);
  return ReadBytes(path);
}

struct RunResult {
  // Stays -1 when posix_spawn fails.
  int exitCode = -1;
  std::vector<int> relaunchedExitCodes;  // copies started by the run, in the order they ended
};

// A signal maps to 128 plus its number, e.g. SIGSEGV (11) gives 139, so a crash never equals an
// expected code from 0 to 8.
int ExitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class InstallEndToEnd : public ::testing::Test {
 protected:
  // Set once for the whole process: orphaned copies reparent here, which is what lets Run's
  // waitpid(-1) collect them.
  static void SetUpTestSuite() {
    // Copies a run starts outlive it; as subreaper this test process inherits them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }

  void SetUp() override {
    // The staged tree, as the build stages the client with its files.
    fs::create_directories(dist_);
    fs::copy_file(LANTERNA_INSTALL_PROBE, dist_ / "Lanterna3");
    fs::create_directories(dist_ / "Data");
    skinArchive_ = MakeSkinArchive(dist_ / "Data/Resource.dat", "Wz8uLq3e");
    // Staged so the rule that an existing settings file is never compared can be exercised.
    WriteBytes(dist_ / "Data/Option.json", R"({"code":200,"data":{"SaveDir":""}})");
    WriteBytes(dist_ / "Web/Webkit.so", std::string(5000, 'w'));
    WriteBytes(dist_ / "Thunder/xldl.so", std::string(3000, 'x'));
    WriteBytes(dist_ / "Thunder/Sound/download-complete.wav", "RIFF....WAVE");
    WriteBytes(dist_ / "error.html", "<html>offline</html>");
    fs::create_directories(downloads_);

    // install_ below assumes the install folder is XDG_DATA_HOME/Lanterna3; the pid in the
    // instance tag keeps single-instance claims of concurrently running test processes apart, and
    // the linger flag keeps the first copy alive until the relaunched one has answered.
    env_ = {{"HOME", home_.string()},
            {"XDG_DATA_HOME", (home_ / ".local/share").string()},
            {"XDG_CONFIG_HOME", (home_ / ".config").string()},
            {"LANTERNA_MESSAGE_BOX_LOG", messages_.string()},
            {"LANTERNA_PROBE_LOG", probeLog_.string()},
            {"LANTERNA_INSTANCE_TAG", "install-e2e-" + std::to_string(::getpid())},
            {"LANTERNA_PROBE_LINGER", "1"}};
  }

  // Packs `tree` onto its Lanterna3 with lanterna-pack, as the build does.
  fs::path Pack(const fs::path& tree, const fs::path& output) {
    const std::string command = std::string(LANTERNA_PACK_TOOL) + " --executable '" +
                                (tree / "Lanterna3").string() + "' --tree '" + tree.string() +
                                "' --output '" + output.string() + "' >/dev/null";
    // Output goes to /dev/null and only the exit status is checked; EXPECT lets the test go on
    // with whatever file exists.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return output;
  }
  // Placed in the download folder under the same name as the installed executable.
  fs::path PackDownload() { return Pack(dist_, downloads_ / "Lanterna3"); }

  // The probe with an archive of the given members appended.
  fs::path PackMembers(const std::vector<PayloadMember>& members) {
    const std::string image = ReadBytes(LANTERNA_INSTALL_PROBE);
    const fs::path out = downloads_ / "Lanterna3";
    // Bypasses lanterna-pack so members can be malformed at will; the probe image comes first and
    // the archive built for that image size follows.
    WriteBytes(out, image + BuildPayload(image.size(), members));
    // owner_all makes the written file executable for its owner.
    fs::permissions(out, fs::perms::owner_all);
    return out;
  }

  // Starts `program` in `cwd` with the test environment, waits for it and for every
  // copy it started.
  RunResult Run(const fs::path& program, const fs::path& cwd) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      // Inherited variables first, split at the first '=', e.g. "PATH=/usr/bin" gives key PATH and
      // value /usr/bin; env_ then overrides by name.
      vars[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
    }
    for (const auto& [k, v] : env_)
      vars[k] = v;
    std::vector<std::string> envText;
    for (const auto& [k, v] : vars)
      envText.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : envText)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string programText = program.string();
    char* argv[] = {programText.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child changes folder before exec, so the probe logs cwd as its working folder.
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = -1;
    RunResult result;
    const int rc = posix_spawn(&pid, programText.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // exitCode stays -1 and no relaunched codes are gathered.
    if (rc != 0)
      return result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = ExitCodeOf(status);
    // Reap relaunched copies (bounded: a hung copy fails the test instead of hanging it).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      // WNOHANG: 0 means children remain but none has ended, a positive pid is a reaped copy, and
      // -1 means none are left, reparented copies included.
      const pid_t done = ::waitpid(-1, &status, WNOHANG);
      if (done > 0) {
        result.relaunchedExitCodes.push_back(ExitCodeOf(status));
        continue;
      }
      if (done < 0)
        break;  // no children left
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "a relaunched copy did not end";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return result;
  }

  // Returns what follows "event\t" on lines starting with it (rfind at position 0), e.g.
  // "claimed\t1234" gives "1234"; a start line gives "pid\targv\tcwd".
  std::vector<std::string> ProbeLines(const std::string& event) const {
    std::vector<std::string> lines;
    std::istringstream in(ReadBytes(probeLog_));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(event + "\t", 0) == 0)
        lines.push_back(line.substr(event.size() + 1));
    }
    return lines;
  }
  std::string Messages() const { return ReadBytes(messages_); }
  void ClearLogs() {
    // Removing a missing file is not an error, so each run's logs hold only its own lines.
    fs::remove(messages_);
    fs::remove(probeLog_);
  }

  // Every staged file but the executable, by relative name.
  std::vector<std::string> StagedFiles() const {
    // The executable is left out because the installed one equals the packed download, not the
    // staged copy; names come out like "Data/Option.json".
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dist_)) {
      if (e.is_regular_file() && e.path().filename() != "Lanterna3") {
        names.push_back(e.path().lexically_relative(dist_).string());
      }
    }
    return names;
  }

  // Declared first so the members initialized after it can build paths from it, since members
  // initialize in declaration order.
  TempDir root_;
  fs::path home_ = root_.path() / "home";
  fs::path install_ = home_ / ".local/share/Lanterna3";
  fs::path downloads_ = home_ / "Downloads";
  fs::path dist_ = root_.path() / "dist";
  fs::path messages_ = root_.path() / "messages.log";
  fs::path probeLog_ = root_.path() / "probe.log";
  std::string skinArchive_;
  std::map<std::string, std::string> env_;
};

TEST_F(InstallEndToEnd, FirstStartInstallsCopiesAndRelaunchesWithFix) {
  const fs::path download = PackDownload();
  const RunResult run = Run(download, downloads_);
  EXPECT_EQ(run.exitCode, 0);
  // One relaunched copy, the installed one, ending with 0.
  EXPECT_EQ(run.relaunchedExitCodes, std::vector<int>{0});
  EXPECT_EQ(Messages(), "");

  for (const std::string& name : StagedFiles()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadBytes(install_ / name), ReadBytes(dist_ / name));
  }
  const fs::path installed = install_ / "Lanterna3";
  EXPECT_EQ(ReadBytes(installed), ReadBytes(download));
  // The installed copy must keep execute permission for the owner.
  EXPECT_EQ(::access(installed.c_str(), X_OK), 0) << "the installed copy stays executable";

  // The first copy ran from the download folder; the second is the installed copy,
  // started with "/fix" in the install folder, which found no other copy running
  // although the first one was still alive.
  const std::vector<std::string> starts = ProbeLines("start");
  ASSERT_EQ(starts.size(), 2u);
  // Start lines read pid, argv and cwd separated by tabs, so this matches argv made of the program
  // alone followed by the download folder.
  EXPECT_NE(starts[0].find("\t" + download.string() + "\t" + downloads_.string()),
            std::string::npos)
      << starts[0];
  // The relaunched copy is the installed path plus one argument, running in the install folder.
  EXPECT_NE(starts[1].find("\t" + installed.string() + " /fix\t" + install_.string()),
            std::string::npos)
      << starts[1];
  // Two claims and no "another-copy-runs" show the first copy released the single instance before
  // the second claimed it.
  EXPECT_EQ(ProbeLines("claimed").size(), 2u);
  EXPECT_TRUE(ProbeLines("another-copy-runs").empty());
  const std::vector<std::string> verified = ProbeLines("verified");
  // Only the installed copy gets past the install step to the skin archive.
  ASSERT_EQ(verified.size(), 1u);
  EXPECT_NE(verified[0].find("Resource.dat"), std::string::npos) << verified[0];
}

TEST_F(InstallEndToEnd, SecondStartWithAnIdenticalCopyCopiesNothing) {
  const fs::path download = PackDownload();
  ASSERT_EQ(Run(download, downloads_).exitCode, 0);
  struct stat before {};
  ASSERT_EQ(::stat((install_ / "Lanterna3").c_str(), &before), 0);
  ClearLogs();

  const RunResult again = Run(download, downloads_);
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.relaunchedExitCodes, std::vector<int>{0});
  struct stat after {};
  ASSERT_EQ(::stat((install_ / "Lanterna3").c_str(), &after), 0);
  // Same inode and modification nanoseconds show the executable was neither replaced nor
  // rewritten, yet one relaunch still happens.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the installed executable was replaced";
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(ProbeLines("verified").size(), 1u);
  EXPECT_EQ(Messages(), "");
}

TEST_F(InstallEndToEnd, InstalledStartRepairsSilentlyButKeepsTheUsersSettings) {
  ASSERT_EQ(Run(PackDownload(), downloads_).exitCode, 0);
  const fs::path installed = install_ / "Lanterna3";
  const std::string userSettings = R"({"code":200,"data":{"SaveDir":"/home/me/Games"}})";
  fs::remove(install_ / "Web/Webkit.so");
  WriteBytes(install_ / "Thunder/xldl.so", "changed by the user");
  WriteBytes(install_ / "Data/Option.json", userSettings);
  ClearLogs();

  // Started from the install folder, so it repairs in place and relaunches nothing.
  RunResult run = Run(installed, home_);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.relaunchedExitCodes.empty());
  EXPECT_EQ(ProbeLines("verified").size(), 1u);
  EXPECT_EQ(Messages(), "");
  EXPECT_EQ(ReadBytes(install_ / "Web/Webkit.so"), ReadBytes(dist_ / "Web/Webkit.so"));
  EXPECT_EQ(ReadBytes(install_ / "Thunder/xldl.so"), ReadBytes(dist_ / "Thunder/xldl.so"));
  // The changed settings file survives because an existing one is never compared.
  EXPECT_EQ(ReadBytes(install_ / "Data/Option.json"), userSettings);

  // Once removed it counts as missing and is restored from the staged content.
  fs::remove(install_ / "Data/Option.json");
  run = Run(installed, home_);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadBytes(install_ / "Data/Option.json"), ReadBytes(dist_ / "Data/Option.json"));
  EXPECT_EQ(Messages(), "");
}

TEST_F(InstallEndToEnd, BrokenPayloadsEndWithTheirCodes) {
  // A valid list taken from a real package, reused below beside a broken Setup.zip.
  const FileList list = [&] {
    PayloadArchive packed(PackDownload());
    EXPECT_TRUE(packed.ReadTable(packed.FindMarker()));
    std::string text;
    EXPECT_TRUE(packed.ExtractEntry("Files.json", text));
    return *ParseFileList(text);
  }();

  struct Case {
    const char* what;
    std::function<fs::path()> prepare;
    bool fromInstallFolder;
    int exitCode;
    std::string messages;
  };
  const auto corruptSetupZip = [&] {
    const fs::path download = PackDownload();
    PayloadArchive archive(download);
    EXPECT_TRUE(archive.ReadTable(archive.FindMarker()));
    std::string bytes = ReadBytes(download);
    for (const ArchiveEntry& e : archive.table()) {
      std::string_view name;
      if (e.Name(name) && name == "Setup.zip")
        bytes[e.offset + e.size / 2] ^= 0x5a;
    }
    WriteBytes(download, bytes);
    return download;
  };
  const Case cases[] = {
      {"Files.json with code 404",
       [&] {
         // Code 404 ends with 6 before the two-byte Setup.zip is ever opened.
         return PackMembers({{"Files.json", R"({"code":404,"data":[]})"}, {"Setup.zip", "PK"}});
       },
       false, 6, std::string("错误\t") + kResourceBroken + "\n"},
      {"Setup.zip damaged inside the archive", corruptSetupZip, false, 7,
       std::string("错误代码：03\t") + kResourceBroken + "\n"},
      {"Setup.zip that is no zip archive",
       [&] {
         // A readable list but a Setup.zip that is not a zip archive gives exit 7 under the 01
         // caption.
         return PackMembers({{"Files.json", WriteFileList(list)}, {"Setup.zip", "PK?"}});
       },
       false, 7, std::string("错误代码：01\t") + kResourceBroken + "\n"},
      {"no payload, installing run",
       [&] {
         // The bare probe without an appended archive, run from the download folder, ends with 5.
         fs::copy_file(LANTERNA_INSTALL_PROBE, downloads_ / "Lanterna3",
                       fs::copy_options::overwrite_existing);
         return downloads_ / "Lanterna3";
       },
       false, 5, kDataLoadFailed},
      {"no payload, installed run",
       [&] {
         // The same bare probe placed in the install folder ends with 8 instead.
         fs::create_directories(install_);
         fs::copy_file(LANTERNA_INSTALL_PROBE, install_ / "Lanterna3",
                       fs::copy_options::overwrite_existing);
         return install_ / "Lanterna3";
       },
       true, 8, kDataLoadFailed},
      {"the installed executable cannot be replaced",
       [&] {
         fs::remove_all(install_);
         // A folder at the installed executable's path makes replacing it fail, giving 4.
         WriteBytes(install_ / "Lanterna3" / "blocker", "a folder in the way");
         return PackDownload();
       },
       false, 4, "错误\t文件升级失败，请关闭已打开的程序后再次尝试！\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLogs();
    const fs::path program = c.prepare();
    // Installed-folder cases start in home_, the others in the download folder.
    const RunResult run = Run(program, c.fromInstallFolder ? home_ : downloads_);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(run.relaunchedExitCodes.empty());
    EXPECT_EQ(Messages(), c.messages);
    // No case reaches past the install step to the skin archive.
    EXPECT_TRUE(ProbeLines("verified").empty());
  }
}

TEST_F(InstallEndToEnd, InstalledRunWithoutAUsableSkinArchiveEndsWith8) {
  // A package that does not carry Data/Resource.dat: the installing run succeeds,
  // the relaunched copy stops at the skin archive.
  fs::remove(dist_ / "Data/Resource.dat");
  RunResult run = Run(PackDownload(), downloads_);
  EXPECT_EQ(run.exitCode, 0);
  // The installing run still succeeds; the relaunched copy finds no skin archive and ends with 8.
  EXPECT_EQ(run.relaunchedExitCodes, std::vector<int>{8});
  EXPECT_EQ(Messages(), kDataLoadFailed);

  // A skin archive the password setting does not open.
  WriteBytes(install_ / "Data/Resource.dat", skinArchive_);
  ClearLogs();
  env_["LANTERNA_SKIN_PASSWORD"] = "not the password";
  run = Run(install_ / "Lanterna3", home_);
  EXPECT_EQ(run.exitCode, 8);
  EXPECT_EQ(Messages(), kDataLoadFailed);
  env_.erase("LANTERNA_SKIN_PASSWORD");
  ClearLogs();
  // With the override erased, the same archive opens and the run reaches the skin archive.
  run = Run(install_ / "Lanterna3", home_);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ProbeLines("verified").size(), 1u);
}

}  // namespace
}  // namespace lanterna
