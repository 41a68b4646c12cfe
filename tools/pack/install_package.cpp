/*
 * Packs a staged tree into a single distributable file. ListInstallTree yields the sorted file set
 * that both BuildFileList (name, CRC-32 and size per file) and BuildSetupZip (a deflated zip built
 * in memory with libzip) consume, so both members name the same files in the same order.
 * WritePackage appends the payload holding both members to a copy of the executable, commits it
 * through ReplacementFile and reopens it with PayloadArchive, throwing unless both members read
 * back byte for byte.
 */
#include "tools/pack/install_package.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "client/install/file_crc.h"
#include "client/install/payload_archive.h"
#include "client/install/replacement_file.h"
#include "tools/pack/payload_writer.h"

namespace lanterna {
namespace fs = std::filesystem;
namespace {

// 2024-01-01 00:00:00 UTC: members carry a fixed time so packing is reproducible.
constexpr time_t kMemberTime = 1704067200;

std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// zip_discard drops the archive without writing it, so leaving through a throw before zip_close
// writes nothing into the buffer.
struct ZipDeleter {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};

std::string ZipError(zip_t* zip) {
  return zip_strerror(zip);
}

}  // namespace

std::vector<TreeFile> ListInstallTree(const fs::path& tree, const fs::path& executable) {
  std::vector<TreeFile> files;
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(tree)) {
    // is_regular_file follows symlinks, so a link to a regular file is packed under the link's
    // name; directories are walked but not listed.
    if (!item.is_regular_file())
      continue;
    // With an error code, equivalent returns false instead of throwing, for example when the
    // executable does not exist, and the file is then kept.
    std::error_code ec;
    if (fs::equivalent(item.path(), executable, ec))
      continue;
    TreeFile file;
    // tree/Web/Webkit.so becomes "Web/Webkit.so", with "/" separators on every platform.
    file.name = item.path().lexically_relative(tree).generic_string();
    file.path = item.path();
    // Only the owner execute bit is looked at; all other permission bits are replaced by 0755 or
    // 0644.
    file.mode =
        (item.status().permissions() & fs::perms::owner_exec) != fs::perms::none ? 0755 : 0644;
    files.push_back(std::move(file));
  }
  // std::string compares characters as unsigned bytes, so "Data/..." and "Web/..." sort before
  // "error.html".
  std::sort(files.begin(), files.end(),
            [](const TreeFile& a, const TreeFile& b) { return a.name < b.name; });
  return files;
}

FileList BuildFileList(const std::vector<TreeFile>& files) {
  FileList list;
  list.code = 200;
  for (const TreeFile& file : files) {
    const uintmax_t size = fs::file_size(file.path);
    // A size above 4294967295 does not fit the 32-bit size field of an entry.
    if (size > UINT32_MAX)
      throw std::runtime_error("file too large: " + file.name);
    list.data.push_back({file.name, FileCrc32(file.path), static_cast<uint32_t>(size)});
  }
  return list;
}

std::string BuildSetupZip(const std::vector<TreeFile>& files) {
  zip_error_t error;
  zip_error_init(&error);
  // An empty growable buffer; ZIP_TRUNCATE starts a new archive in it rather than reading one.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer)
    throw std::runtime_error("cannot create the zip buffer");
  std::unique_ptr<zip_t, ZipDeleter> zip(zip_open_from_source(buffer, ZIP_TRUNCATE, &error));
  if (!zip) {
    zip_source_free(buffer);
    throw std::runtime_error(std::string("cannot create the zip: ") + zip_error_strerror(&error));
  }
  for (const TreeFile& file : files) {
    // libzip reads the file when zip_close writes the archive, not here.
    zip_source_t* source = zip_source_file(zip.get(), file.path.c_str(), 0, -1);
    if (!source)
      throw std::runtime_error("cannot add " + file.name + ": " + ZipError(zip.get()));
    const zip_int64_t index = zip_file_add(zip.get(), file.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // A source that zip_file_add refused is still ours, so it is freed here.
      zip_source_free(source);
      throw std::runtime_error("cannot add " + file.name + ": " + ZipError(zip.get()));
    }
    const auto at = static_cast<zip_uint64_t>(index);
    // Unix modes sit in the upper 16 bits of the external attributes: S_IFREG|0755 is 0100755,
    // shifted left by 16.
    if (zip_file_set_external_attributes(zip.get(), at, 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(S_IFREG | file.mode) << 16) !=
            0 ||
        zip_file_set_mtime(zip.get(), at, kMemberTime, 0) != 0 ||
        zip_set_file_compression(zip.get(), at, ZIP_CM_DEFLATE, 0) != 0) {
      throw std::runtime_error("cannot describe " + file.name + ": " + ZipError(zip.get()));
    }
  }
  zip_source_keep(buffer);  // the bytes are read back after the archive is written
  // Drops the extra reference when the function returns or throws, after the bytes have been
  // copied out.
  const std::unique_ptr<zip_source_t, decltype(&zip_source_free)> keep(buffer, &zip_source_free);
  // On failure the archive stays open and ZipDeleter discards it.
  if (zip_close(zip.get()) != 0) {
    throw std::runtime_error("cannot write the zip: " + ZipError(zip.get()));
  }
  (void)zip.release();  // zip_close freed it

  std::string bytes;
  zip_stat_t st;
  if (zip_source_stat(buffer, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) ||
      zip_source_open(buffer) != 0) {
    throw std::runtime_error("cannot read the zip back");
  }
  // The whole archive is read in one call; a short read is rejected below.
  bytes.resize(st.size);
  const zip_int64_t n = zip_source_read(buffer, bytes.data(), bytes.size());
  zip_source_close(buffer);
  if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) {
    throw std::runtime_error("cannot read the zip back");
  }
  return bytes;
}

PackSummary WritePackage(const fs::path& executable, const fs::path& tree, const fs::path& output) {
  const std::vector<TreeFile> files = ListInstallTree(tree, executable);
  if (files.empty())
    throw std::runtime_error("no files to install below " + tree.string());
  const std::string fileList = WriteFileList(BuildFileList(files));
  const std::string setupZip = BuildSetupZip(files);
  const std::string image = ReadFileBytes(executable);
  const std::string payload =
      BuildPayload(image.size(), {{"Files.json", fileList}, {"Setup.zip", setupZip}});

  if (output.has_parent_path())
    fs::create_directories(output.parent_path());
  // The image is written first and the payload straight after it; Commit runs only when both
  // writes succeeded.
  std::optional<ReplacementFile> out = ReplacementFile::Create(output, 0755);
  if (!out || !out->Write(image.data(), image.size()) ||
      !out->Write(payload.data(), payload.size()) || !out->Commit()) {
    throw std::runtime_error("cannot write " + output.string());
  }

  // Read it back exactly as the client will.
  PayloadArchive archive(output);
  const int64_t position = archive.FindMarker();
  std::string readList, readZip;
  // FindMarker must report exactly -kArchiveHeaderSize, and both extracted members must equal the
  // text just built.
  if (position != -static_cast<int64_t>(kArchiveHeaderSize) || !archive.ReadTable(position) ||
      !archive.ExtractEntry("Files.json", readList) || readList != fileList ||
      !archive.ExtractEntry("Setup.zip", readZip) || readZip != setupZip) {
    throw std::runtime_error("the written package does not read back: " + output.string());
  }
  // outputSize is the image plus the payload, the length of the written file.
  return {files.size(), image.size() + payload.size()};
}

}  // namespace lanterna
