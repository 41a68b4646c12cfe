// The resource store: the plain folder, and the encrypted archive packed by
// the real lanterna-skinpack tool.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/kit/kit_test_support.h"
#include "client/kit/paint_manager.h"

namespace lanterna {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes for exact comparison; a missing file gives an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the packer named by LANTERNA_SKINPACK with stderr discarded. Returns its exit code, or -1
// when it did not exit normally, for example when a signal killed it.
int RunSkinpack(const std::string& args) {
  std::string command = std::string(LANTERNA_SKINPACK) + " " + args + " 2>/dev/null";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ResourceTest : public ::testing::Test {
 protected:
  // Each test gets its own folder, named after the process and the test. Both SetUp and TearDown
  // call UseTestSkins, because the store these tests change is process-wide.
  void SetUp() override {
    kittest::UseTestSkins();
    dir_ = fs::temp_directory_path() /
           ("kit-res-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    archive_ = dir_ / "Resource.dat";
  }
  void TearDown() override {
    kittest::UseTestSkins();
    fs::remove_all(dir_);
  }
  // Packs the test data folder into archive_ with the given password and requires exit code 0.
  void Pack(const std::string& password = "Wz8uLq3e") {
    ASSERT_EQ(RunSkinpack(std::string(LANTERNA_KIT_TESTDATA) + " " + archive_.string() +
                          " --password " + password),
              0);
  }
  fs::path dir_;
  fs::path archive_;
};

TEST_F(ResourceTest, ReadsFromTheFolderAndKeepsNamesInsideIt) {
  auto xml = CPaintManagerUI::LoadResource("Sample.xml");
  ASSERT_TRUE(xml.has_value());
  EXPECT_EQ(*xml, ReadFile(fs::path(LANTERNA_KIT_TESTDATA) / "Sample.xml"));
  EXPECT_TRUE(
      CPaintManagerUI::LoadResource("Common\\Close.png").has_value());  // Windows separators
  EXPECT_TRUE(CPaintManagerUI::LoadResource("/Menu.xml").has_value());

  // Each bad name must fail and leave a message: a missing file, two names that climb out with
  // "..", an empty name and a folder.
  for (const char* bad :
       {"Missing.xml", "../testdata/Sample.xml", "Common/../../kit/CMakeLists.txt", "", "Common"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(CPaintManagerUI::LoadResource(bad).has_value());
    EXPECT_FALSE(CPaintManagerUI::GetLastResourceError().empty());
  }
}

TEST_F(ResourceTest, ReadsEveryEntryFromTheEncryptedArchive) {
  Pack();
  // Every entry is AES-256 encrypted.
  int error = 0;
  zip_t* zip = zip_open(archive_.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(zip, nullptr);
  // The entry count pins the contents of the test data folder.
  ASSERT_EQ(zip_get_num_entries(zip, 0), 6);
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st), 0);
    EXPECT_EQ(st.encryption_method, ZIP_EM_AES_256) << st.name;
  }
  zip_discard(zip);

  ASSERT_TRUE(CPaintManagerUI::SetResourceZip(archive_, "Wz8uLq3e"));
  EXPECT_EQ(CPaintManagerUI::GetResourceZip(), archive_);
  // Contents must match the folder byte for byte, binary images included.
  for (const char* name : {"Sample.xml", "Common/Close.png", "Loading.gif", "Menu.xml"}) {
    SCOPED_TRACE(name);
    auto data = CPaintManagerUI::LoadResource(name);
    ASSERT_TRUE(data.has_value()) << CPaintManagerUI::GetLastResourceError();
    EXPECT_EQ(*data, ReadFile(fs::path(LANTERNA_KIT_TESTDATA) / name));
  }
  // A missing entry fails cleanly, with no fall-back to the folder.
  EXPECT_FALSE(CPaintManagerUI::LoadResource("Nothing.xml").has_value());
  EXPECT_NE(CPaintManagerUI::GetLastResourceError().find("not in the skin archive"),
            std::string::npos);
}

// Only a relative name is given, so it resolves against dir_, which is set as the resource folder.
TEST_F(ResourceTest, RelativeArchiveIsTakenFromTheResourceFolder) {
  Pack();
  CPaintManagerUI::SetResourcePath(dir_);
  ASSERT_TRUE(CPaintManagerUI::SetResourceZip("Resource.dat", "Wz8uLq3e"));
  EXPECT_TRUE(CPaintManagerUI::LoadResource("Item.xml").has_value());
}

TEST_F(ResourceTest, RefusesArchivesItCannotOpen) {
  Pack();
  std::ofstream(dir_ / "plain.txt") << "not a zip archive";
  struct Case {
    fs::path file;
    std::string password;
  };
  // Each case fails at a different step: a wrong or empty password fails when the first entry is
  // opened, and a non-zip or missing file fails at zip_open.
  for (const Case& c :
       {Case{archive_, "wrong-password"}, Case{archive_, ""}, Case{dir_ / "plain.txt", "Wz8uLq3e"},
        Case{dir_ / "absent.dat", "Wz8uLq3e"}}) {
    SCOPED_TRACE(c.file.string() + " / " + c.password);
    EXPECT_FALSE(CPaintManagerUI::SetResourceZip(c.file, c.password));
    EXPECT_FALSE(CPaintManagerUI::GetLastResourceError().empty());
    // No archive is kept: resources come from the folder again.
    EXPECT_TRUE(CPaintManagerUI::GetResourceZip().empty());
    EXPECT_TRUE(CPaintManagerUI::LoadResource("Sample.xml").has_value());
  }
}

TEST_F(ResourceTest, PackerRejectsBadCallsAndReplacesOnlyWhenDone) {
  // Exit code 2 is expected for bad usage (no arguments, or no password option) and 1 for a run
  // that fails (empty password, missing source folder). No archive file may appear in any of these
  // cases.
  EXPECT_EQ(RunSkinpack(""), 2);
  EXPECT_EQ(RunSkinpack(std::string(LANTERNA_KIT_TESTDATA) + " " + archive_.string()),
            2);  // no password
  EXPECT_EQ(
      RunSkinpack(std::string(LANTERNA_KIT_TESTDATA) + " " + archive_.string() + " --password ''"),
      1);
  EXPECT_EQ(RunSkinpack((dir_ / "none").string() + " " + archive_.string() + " --password x"), 1);
  EXPECT_FALSE(fs::exists(archive_));
  // An empty folder gives an empty, valid archive.
  fs::create_directories(dir_ / "empty");
  EXPECT_EQ(RunSkinpack((dir_ / "empty").string() + " " + archive_.string() + " --password x"), 0);
  // An archive with no entries opens under any password, because SetResourceZip checks the
  // password only on a first entry.
  EXPECT_TRUE(CPaintManagerUI::SetResourceZip(archive_, "x"));
}

}  // namespace
}  // namespace lanterna
