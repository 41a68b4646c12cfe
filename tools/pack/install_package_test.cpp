/*
 * Builds a small staged tree in a temporary folder (the executable, files in subfolders, an empty
 * file and one owner-executable file) and checks each packing step: the listing and the file list,
 * the setup zip's contents, modes and repeatability, the whole package read back with the client's
 * reader, and the inputs that must be rejected.
 */
#include "tools/pack/install_package.h"

#include <gtest/gtest.h>
#include <zip.h>

#include "client/install/install_test_support.h"
#include "client/install/payload_archive.h"
#include "tools/pack/payload_writer.h"

namespace lanterna {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(tree_ / "Lanterna3", "client image");
    WriteBytes(tree_ / "Web/Webkit.so", "web engine");
    WriteBytes(tree_ / "Data/Resource.dat", "skins");
    // The empty file checks a zero size and the CRC-32 of no bytes, which is 0.
    WriteBytes(tree_ / "error.html", "");
    // Only Webkit.so gains the owner execute bit, so only it should be listed as 0755.
    fs::permissions(tree_ / "Web/Webkit.so", fs::perms::owner_exec, fs::perm_options::add);
  }
  TempDir dir_;
  // Initialised after dir_ because it is declared after it; swapping the two declarations would
  // read dir_ before it exists.
  fs::path tree_ = dir_.path() / "dist";
};

TEST_F(PackTest, ListsEveryFileButTheExecutableInByteOrder) {
  const std::vector<TreeFile> files = ListInstallTree(tree_, tree_ / "Lanterna3");
  std::vector<std::string> names;
  for (const TreeFile& f : files)
    names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Data/Resource.dat", "Web/Webkit.so", "error.html"}));
  // After sorting, files[1] is Web/Webkit.so and files[0] is Data/Resource.dat.
  EXPECT_EQ(files[1].mode, 0755u);
  EXPECT_EQ(files[0].mode, 0644u);

  const FileList list = BuildFileList(files);
  EXPECT_EQ(list.code, 200u);
  ASSERT_EQ(list.data.size(), 3u);
  EXPECT_EQ(list.data[0], (FileListEntry{"Data/Resource.dat", Crc32("skins", 5), 5}));
  EXPECT_EQ(list.data[2], (FileListEntry{"error.html", 0, 0}));
  // The JSON keys come in the order filename, crc, size.
  EXPECT_EQ(WriteFileList({200, {list.data[0]}}),
            R"({"code":200,"data":[{"filename":"Data/Resource.dat","crc":)" +
                std::to_string(Crc32("skins", 5)) + R"(,"size":5}]})");
}

TEST_F(PackTest, SetupZipHoldsTheFilesWithTheirModes) {
  const std::vector<TreeFile> files = ListInstallTree(tree_, tree_ / "Lanterna3");
  const std::string zipBytes = BuildSetupZip(files);
  EXPECT_EQ(BuildSetupZip(files), zipBytes) << "the same tree packs to the same bytes";

  zip_error_t error;
  zip_error_init(&error);
  // The buffer source points at zipBytes without copying or freeing it, so zipBytes must outlive
  // zip.
  zip_source_t* source = zip_source_buffer_create(zipBytes.data(), zipBytes.size(), 0, &error);
  zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
  ASSERT_NE(zip, nullptr);
  ASSERT_EQ(zip_get_num_entries(zip, 0), 3);
  const zip_int64_t web = zip_name_locate(zip, "Web/Webkit.so", 0);
  ASSERT_GE(web, 0);
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  ASSERT_EQ(zip_file_get_external_attributes(zip, web, 0, &system, &attributes), 0);
  EXPECT_EQ(system, ZIP_OPSYS_UNIX);
  // The mode sits in the upper 16 bits of the external attributes.
  EXPECT_EQ((attributes >> 16) & 0777, 0755u);
  // Zero-filled and larger than the 10 member bytes, so the text read stays terminated for
  // EXPECT_STREQ.
  char content[32] = {};
  zip_file_t* member = zip_fopen_index(zip, web, 0);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(zip_fread(member, content, sizeof content), 10);
  EXPECT_STREQ(content, "web engine");
  zip_fclose(member);
  zip_discard(zip);
}

TEST_F(PackTest, PackageIsTheExecutableFollowedByAReadableArchive) {
  // The package folder does not exist yet, so WritePackage has to create it.
  const fs::path output = dir_.path() / "package" / "Lanterna3";
  const PackSummary summary = WritePackage(tree_ / "Lanterna3", tree_, output);
  EXPECT_EQ(summary.fileCount, 3u);
  const std::string bytes = ReadBytes(output);
  EXPECT_EQ(summary.outputSize, bytes.size());
  EXPECT_EQ(bytes.substr(0, 12), "client image");
  EXPECT_EQ(fs::status(output).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);

  PayloadArchive archive(output);
  ASSERT_TRUE(archive.ReadTable(archive.FindMarker()));
  std::string list;
  ASSERT_TRUE(archive.ExtractEntry("Files.json", list));
  EXPECT_NE(list.find(R"("filename":"Web/Webkit.so")"), std::string::npos);
  // The executable's own name must not appear in Files.json.
  EXPECT_EQ(list.find("Lanterna3"), std::string::npos);
}

TEST_F(PackTest, EmptyTreeAndOverlongMemberNamesAreErrors) {
  TempDir empty;
  WriteBytes(empty.path() / "Lanterna3", "client");
  // A tree holding only the executable leaves nothing to install.
  EXPECT_THROW(WritePackage(empty.path() / "Lanterna3", empty.path(), empty.path() / "out"),
               std::runtime_error);
  EXPECT_THROW(BuildPayload(0, {{std::string(64, 'n'), "data"}}), std::runtime_error)
      << "member names take at most 63 bytes and their terminating zero";
  EXPECT_NO_THROW(BuildPayload(0, {{std::string(63, 'n'), "data"}}));
}

}  // namespace
}  // namespace lanterna
