// CheckFiles and RepairFiles against real archives and a real install folder.
#include "client/install/file_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "client/install/file_crc.h"
#include "client/install/file_list.h"
#include "client/install/install_test_support.h"
#include "client/platform/testing/message_box_capture.h"
#include "tools/pack/install_package.h"
#include "tools/pack/payload_writer.h"

namespace lanterna {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Text of the message box shown when CheckFiles cannot use the file list; the repair failures with
// codes 01 and 03 show it too.
constexpr char kResourceBroken[] = "无法获取资源文件，文件已损坏，请重新下载使用！";

// Everything the tests touch lives under one temporary folder, so each test starts empty and
// leaves nothing behind; boxes_ records message boxes, read back through Messages().
class InstallerTest : public ::testing::Test {
 protected:
  void AddTreeFile(const std::string& name, const std::string& content) {
    WriteBytes(tree_ / name, content);
  }

  // Packs the tree ("Files.json" and "Setup.zip" made from it unless given) and
  // opens the archive as the client does.
  PayloadArchive& Pack(const std::optional<std::string>& fileList = {},
                       const std::optional<std::string>& setupZip = {}) {
    // The tree is listed anew on each call, so files added between calls are packed.
    const std::vector<TreeFile> files = ListInstallTree(tree_, {});
    std::vector<PayloadMember> members;
    members.push_back({"Files.json", fileList ? *fileList : WriteFileList(BuildFileList(files))});
    members.push_back({"Setup.zip", setupZip ? *setupZip : BuildSetupZip(files)});
    // BuildPayload is told the image length because member offsets count from the start of the
    // file.
    const std::string image = "ELF image";
    WriteBytes(exe_, image + BuildPayload(image.size(), members));
    // emplace replaces the archive of an earlier Pack; a new object starts with an empty table,
    // whereas ReadTable on the old one would append to it.
    archive_.emplace(exe_);
    // EXPECT, not ASSERT: gtest's ASSERT macros only work in functions returning void.
    EXPECT_TRUE(archive_->ReadTable(archive_->FindMarker()));
    return *archive_;
  }

  // Installs the packed tree into the install folder from scratch.
  void InstallAll() {
    RepairList list;
    // In an empty install folder every listed file is missing, so the check must ask for a repair.
    ASSERT_EQ(CheckFiles(*archive_, install_, list), FileCheck::kRepairNeeded);
    ASSERT_TRUE(RepairFiles(*archive_, list));
  }

  std::string Messages() const { return boxes_.Text(); }

  TempDir dir_;
  // These members are initialised after dir_ because they are declared after it, so its path
  // already exists.
  fs::path tree_ = dir_.path() / "tree";
  fs::path install_ = dir_.path() / "install";
  fs::path exe_ = dir_.path() / "download" / "Lanterna3";
  testing::MessageBoxCapture boxes_;
  // Empty until Pack has written an executable to read.
  std::optional<PayloadArchive> archive_;
};

TEST_F(InstallerTest, FreshInstallRestoresEveryFileWithItsMode) {
  AddTreeFile("error.html", "<html/>");
  AddTreeFile("Data/Resource.dat", "skins");
  AddTreeFile("Web/Webkit.so", "web engine");
  // Only this file gets the execute bit; the mode checks below tell it apart from the others.
  fs::permissions(tree_ / "Web/Webkit.so", fs::perms::owner_exec, fs::perm_options::add);
  Pack();
  InstallAll();
  EXPECT_EQ(ReadBytes(install_ / "error.html"), "<html/>");
  EXPECT_EQ(ReadBytes(install_ / "Data/Resource.dat"), "skins");
  EXPECT_EQ(ReadBytes(install_ / "Web/Webkit.so"), "web engine");
  struct stat st {};
  ASSERT_EQ(::stat((install_ / "Web/Webkit.so").c_str(), &st), 0);
  // Masking with 0777 drops the file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  ASSERT_EQ(::stat((install_ / "error.html").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Nothing but the listed files: no temporaries left beside them.
  size_t count = 0;
  for (const auto& e : fs::recursive_directory_iterator(install_))
    count += e.is_regular_file();
  // Three files were packed; any temporary left behind would raise the count.
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(Messages(), "");

  RepairList again;
  // A second check of a fresh install finds nothing to repair.
  EXPECT_EQ(CheckFiles(*archive_, install_, again), FileCheck::kIntact);
  EXPECT_TRUE(again.empty());
}

// A settings file that exists is kept as the user changed it; it is restored only when missing.
TEST_F(InstallerTest, ListsMissingAndChangedFilesButNeverAnExistingSettingsFile) {
  AddTreeFile("Data/Option.json", R"({"code":200})");
  AddTreeFile("Data/Resource.dat", "skins");
  AddTreeFile("Thunder/xldl.so", "engine");
  AddTreeFile("error.html", "page");
  Pack();
  InstallAll();

  // A changed settings file, a changed binary and a missing page: only the last two may be listed.
  WriteBytes(install_ / "Data/Option.json", R"({"code":200,"data":{"SaveDir":"/x"}})");
  WriteBytes(install_ / "Thunder/xldl.so", "tampered");
  fs::remove(install_ / "error.html");
  RepairList list;
  EXPECT_EQ(CheckFiles(*archive_, install_, list), FileCheck::kRepairNeeded);
  // The list maps each listed name to its target path in the install folder.
  const RepairList expected = {{"Thunder/xldl.so", install_ / "Thunder/xldl.so"},
                               {"error.html", install_ / "error.html"}};
  EXPECT_EQ(list, expected);
  ASSERT_TRUE(RepairFiles(*archive_, list));
  EXPECT_EQ(ReadBytes(install_ / "Thunder/xldl.so"), "engine");
  EXPECT_EQ(ReadBytes(install_ / "error.html"), "page");
  EXPECT_EQ(ReadBytes(install_ / "Data/Option.json"), R"({"code":200,"data":{"SaveDir":"/x"}})");

  fs::remove(install_ / "Data/Option.json");
  RepairList missing;
  EXPECT_EQ(CheckFiles(*archive_, install_, missing), FileCheck::kRepairNeeded);
  ASSERT_EQ(missing.size(), 1u);
  ASSERT_TRUE(RepairFiles(*archive_, missing));
  // The restored settings file has the packed content again.
  EXPECT_EQ(ReadBytes(install_ / "Data/Option.json"), R"({"code":200})");
  EXPECT_EQ(Messages(), "") << "repairs are silent";
}

// Opening a FIFO for reading blocks until a writer appears, so a check that read it as a file
// would hang this test.
TEST_F(InstallerTest, AFifoInPlaceOfAListedFileIsReplacedWithoutBlocking) {
  AddTreeFile("error.html", "page");
  Pack();
  fs::create_directories(install_);
  ASSERT_EQ(::mkfifo((install_ / "error.html").c_str(), 0644), 0);
  RepairList list;
  ASSERT_EQ(CheckFiles(*archive_, install_, list), FileCheck::kRepairNeeded);
  ASSERT_TRUE(RepairFiles(*archive_, list));
  EXPECT_EQ(ReadBytes(install_ / "error.html"), "page");
}

// Byte order puts "B" (0x42) before "a/x" (0x61 0x2F), "a/x" before "a\x" (0x2F < 0x5C), then "b"
// (0x62), then "é" (first byte 0xC3).
TEST_F(InstallerTest, NamesMapToPathsAndTheRepairListIsOrderedByteByByte) {
  // Either separator works on disk; the zip member keeps the name as written.
  AddTreeFile("b", "1");
  AddTreeFile("B", "2");
  AddTreeFile("a/x", "3");
  AddTreeFile("\xc3\xa9", "4");  // "é"
  // Each CRC is taken from the tree file itself, so it matches what the zip restores.
  auto crc = [&](const char* name) { return std::to_string(FileCrc32(tree_ / name)); };
  // Written by hand to hold a JSON escape for "é", a backslash name and the same file under two
  // names, all out of order.
  const std::string list = R"({"code":200,"data":[{"filename":"\u00e9","crc":)" + crc("\xc3\xa9") +
                           R"(},{"filename":"b","crc":)" + crc("b") +
                           R"(},{"filename":"a\\x","crc":)" + crc("a/x") +
                           R"(},{"filename":"B","crc":)" + crc("B") +
                           R"(},{"filename":"a/x","crc":)" + crc("a/x") + "}]}";
  Pack(list);
  RepairList repair;
  // The install folder is empty, so all five names are missing and listed.
  EXPECT_EQ(CheckFiles(*archive_, install_, repair), FileCheck::kRepairNeeded);
  std::vector<std::string> names;
  for (const auto& [name, target] : repair)
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a/x", "a\\x", "b", "\xc3\xa9"}));
  // The backslash name resolves to the same path as "a/x".
  EXPECT_EQ(repair["a\\x"], install_ / "a" / "x");

  // "a\x" is not a member of the zip (which holds "a/x"): it is passed over, and as
  // "a/x" restores the same file, the repair succeeds.
  ASSERT_TRUE(RepairFiles(*archive_, repair));
  EXPECT_EQ(ReadBytes(install_ / "a/x"), "3");
  EXPECT_EQ(ReadBytes(install_ / "\xc3\xa9"), "4");
}

TEST_F(InstallerTest, UnusableFileListsStopWithTheMessage) {
  // Each captured box reads caption, tab, text, newline.
  const std::string kMessage = std::string("错误\t") + kResourceBroken + "\n";
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"code 404", R"({"code":404,"data":[{"filename":"a","crc":1,"size":1}]})"},
      {"empty list", R"({"code":200,"data":[]})"},
      {"no data member", R"({"code":200})"},
      {"not JSON", "{code:200"},
      {"data of the wrong type", R"({"code":200,"data":{"filename":"a"}})"},
      {"crc of the wrong type", R"({"code":200,"data":[{"filename":"a","crc":"1"}]})"},
      {"a name leaving the folder", R"({"code":200,"data":[{"filename":"../escape","crc":1}]})"},
      {"a backslash name leaving the folder",
       R"({"code":200,"data":[{"filename":"Data\\..\\..\\escape","crc":1}]})"},
      {"an absolute name", R"({"code":200,"data":[{"filename":"/tmp/escape","crc":1}]})"},
      {"an empty name", R"({"code":200,"data":[{"filename":"","crc":1}]})"},
  };
  // One tree file gives the zip a member while only the list varies between cases.
  AddTreeFile("a", "x");
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    // Cleared each time so only this case's message is compared.
    boxes_.Clear();
    Pack(text);
    RepairList list;
    EXPECT_EQ(CheckFiles(*archive_, install_, list), FileCheck::kUnusable);
    EXPECT_EQ(Messages(), kMessage);
  }
  // "../escape" from the install folder would land here, beside it under the temporary folder.
  EXPECT_FALSE(fs::exists(dir_.path() / "escape"));

  // No "Files.json" member at all, or a damaged one.
  boxes_.Clear();
  // 9 is the length of "ELF image"; the payload holds Setup.zip but no file list.
  WriteBytes(exe_, "ELF image" + BuildPayload(9, {{"Setup.zip", "zip"}}));
  PayloadArchive noList(exe_);
  ASSERT_TRUE(noList.ReadTable(noList.FindMarker()));
  RepairList list;
  EXPECT_EQ(CheckFiles(noList, install_, list), FileCheck::kUnusable);
  EXPECT_EQ(Messages(), kMessage);
}

// The caption carries the code: 03 when Setup.zip is absent, 01 when it is not a zip, 02 when a
// listed file cannot be restored from it.
TEST_F(InstallerTest, RepairFailuresNameTheirCode) {
  AddTreeFile("Data/Resource.dat", "skins");
  // The real list is reused, so only Setup.zip differs between the first two cases.
  const std::string list = WriteFileList(BuildFileList(ListInstallTree(tree_, {})));
  struct Case {
    const char* what;
    std::function<void()> pack;
    const char* caption;
    const char* text;
  };
  const Case cases[] = {
      {"Setup.zip missing",
       [&] {
         // Built by hand because Pack always adds a Setup.zip member.
         WriteBytes(exe_, "ELF image" + BuildPayload(9, {{"Files.json", list}}));
         archive_.emplace(exe_);
         EXPECT_TRUE(archive_->ReadTable(archive_->FindMarker()));
       },
       "错误代码：03", kResourceBroken},
      {"Setup.zip not a zip archive", [&] { Pack({}, std::string("PK\x03\x04 not really")); },
       "错误代码：01", kResourceBroken},
      {"listed file missing from the zip",
       [&] {
         // Web/Webkit.so is listed but not in the zip; the CRCs do not matter, as both files are
         // missing anyway.
         Pack(R"({"code":200,"data":[{"filename":"Data/Resource.dat","crc":1},)"
              R"({"filename":"Web/Webkit.so","crc":2}]})");
       },
       "错误代码：02", "zu组件安装失败，请重新下载安装！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes_.Clear();
    // Emptying the install folder makes every listed file missing, so each case needs a repair.
    fs::remove_all(install_);
    c.pack();
    RepairList repair;
    ASSERT_EQ(CheckFiles(*archive_, install_, repair), FileCheck::kRepairNeeded);
    EXPECT_FALSE(RepairFiles(*archive_, repair));
    EXPECT_EQ(Messages(), std::string(c.caption) + "\t" + c.text + "\n");
  }
}

TEST_F(InstallerTest, DamagedZipMemberLeavesTheOldFileInPlace) {
  std::string noise(100000, '\0');
  uint32_t state = 1;
  // A linear congruential sequence whose top byte fills 100,000 bytes that compression cannot
  // shrink, so the stored data fills most of the zip.
  for (char& c : noise)
    c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  AddTreeFile("Data/Resource.dat", noise);  // incompressible, so the damage hits member data
  Pack();
  InstallAll();
  // Differs from the listed CRC, so a repair will be needed.
  WriteBytes(install_ / "Data/Resource.dat", "older copy");

  // Same list, but the member's compressed data is damaged inside the zip.
  const std::vector<TreeFile> files = ListInstallTree(tree_, {});
  std::string zip = BuildSetupZip(files);
  // Flipping a byte a third of the way in lands inside the member's stored data.
  zip[zip.size() / 3] ^= 0x55;
  Pack({}, zip);
  RepairList repair;
  ASSERT_EQ(CheckFiles(*archive_, install_, repair), FileCheck::kRepairNeeded);
  // The old file is still there but not the listed one: the install is damaged.
  EXPECT_FALSE(RepairFiles(*archive_, repair));
  EXPECT_EQ(Messages(), std::string("错误代码：02\tzu组件安装失败，请重新下载安装！\n"));
  EXPECT_EQ(ReadBytes(install_ / "Data/Resource.dat"), "older copy");
  // Only the old file in Data: the failed extraction left no temporary beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(install_ / "Data"), {}), 1);
}

// A damaged file that cannot be replaced fails the repair instead of passing for
// repaired because a file of that name exists.
TEST_F(InstallerTest, AFileThatCannotBeReplacedFailsTheRepair) {
  AddTreeFile("Data/Resource.dat", "skins");
  AddTreeFile("error.html", "page");
  Pack();
  const fs::path data = install_ / "Data";
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"its folder is not writable",
       [&] {
         WriteBytes(data / "Resource.dat", "damaged");
         // Read and execute only: the folder can be listed and entered but no file can be created
         // in it.
         fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
       }},
      {"a folder stands in its place",
       [&] {
         fs::remove(data / "Resource.dat");
         // A folder at the file's name cannot be replaced by a file.
         WriteBytes(data / "Resource.dat" / "inside", "damaged");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a complete fresh install.
    fs::remove_all(install_);
    InstallAll();
    boxes_.Clear();
    c.damage();
    RepairList repair;
    ASSERT_EQ(CheckFiles(*archive_, install_, repair), FileCheck::kRepairNeeded);
    const bool repaired = RepairFiles(*archive_, repair);
    // Tested before the permissions are restored; a privileged user passes access() whatever the
    // mode bits say.
    const bool folderWritable = ::access(data.c_str(), W_OK) == 0;
    // Restored so the next case and TempDir's removal can delete the folder.
    fs::permissions(data, fs::perms::owner_all);
    // Only the first case can succeed this way; in the second a folder still stands at the name.
    if (folderWritable && fs::is_regular_file(data / "Resource.dat")) {
      // Privileged users write into any folder: the repair simply succeeds.
      EXPECT_TRUE(repaired);
      EXPECT_EQ(ReadBytes(data / "Resource.dat"), "skins");
      continue;
    }
    EXPECT_FALSE(repaired);
    EXPECT_EQ(Messages(), std::string("错误代码：02\tzu组件安装失败，请重新下载安装！\n"));
  }
}

// Temporaries that a crash in the middle of a repair or an install left behind are
// gone after the next check of their folders; the user's own files stay.
TEST_F(InstallerTest, TheNextCheckRemovesTemporariesOfAnInterruptedWrite) {
  AddTreeFile("Data/Resource.dat", "skins");
  AddTreeFile("error.html", "page");
  Pack();
  InstallAll();
  // Each has the form dot, file name, dot, six characters.
  const fs::path leftovers[] = {install_ / "Data" / ".Resource.dat.a1B2c3",
                                install_ / ".error.html.Zz9Yy8", install_ / ".Lanterna3.000000"};
  for (const fs::path& leftover : leftovers)
    WriteBytes(leftover, "half written");
  // Same form as the temporaries, yet it must survive, so the check does not delete by name
  // pattern alone.
  WriteBytes(install_ / "Data" / ".notes.abcdef", "the user's");

  RepairList repair;
  // Leftovers do not count as damage: the install is still intact.
  EXPECT_EQ(CheckFiles(*archive_, install_, repair), FileCheck::kIntact);
  for (const fs::path& leftover : leftovers)
    EXPECT_FALSE(fs::exists(leftover)) << leftover;
  EXPECT_EQ(ReadBytes(install_ / "Data" / ".notes.abcdef"), "the user's");
}

}  // namespace
}  // namespace lanterna
