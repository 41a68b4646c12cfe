/*
 * Collects a folder's skin and image files and writes them into an AES-256 encrypted zip through
 * libzip. ListSkinFiles walks the folder recursively, keeps regular files whose lowercased
 * extension is in the list, and returns their sorted relative names. PackSkins adds each file with
 * deflate level 9, the password and a fixed time. It writes to a ".tmp" file beside the output and
 * renames that over the output only after the archive is closed. Once the archive is open, each
 * failure discards it before Fail stores the message.
 */
#include "tools/skinpack/skinpack.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

namespace lanterna::skinpack {

namespace {

constexpr std::array<const char*, 8> kExtensions = {".xml",  ".png", ".gif", ".jpg",
                                                    ".jpeg", ".bmp", ".ico", ".svg"};
// 2020-01-01 00:00 UTC: entries carry a fixed time so rebuilds are identical.
constexpr time_t kFixedTime = 1577836800;

// The extension is lowercased so that ".PNG" matches, and a file without an extension yields an
// empty string that never matches.
bool Wanted(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return std::find(kExtensions.begin(), kExtensions.end(), ext) != kExtensions.end();
}

bool Fail(std::string* error, std::string text) {
  // A null error pointer is allowed, and the message is then dropped.
  if (error != nullptr)
    *error = std::move(text);
  return false;
}

}  // namespace

std::vector<std::string> ListSkinFiles(const std::filesystem::path& sourceDir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(sourceDir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec) || !Wanted(it->path()))
      continue;
    names.push_back(std::filesystem::relative(it->path(), sourceDir, ec).generic_string());
  }
  // Sorting makes the entry order independent of the directory iteration order.
  std::sort(names.begin(), names.end());
  return names;
}

bool PackSkins(const std::filesystem::path& sourceDir, const std::filesystem::path& output,
               const std::string& password, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::is_directory(sourceDir, ec))
    return Fail(error, sourceDir.string() + ": not a folder");
  if (password.empty())
    return Fail(error, "an archive password is required");
  // This is checked before any file is touched, so a library without AES support fails early.
  if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1))
    return Fail(error, "libzip cannot encrypt with AES-256");
  std::vector<std::string> names = ListSkinFiles(sourceDir);

  // Written beside the target and renamed over it once complete.
  std::filesystem::path temp = output;
  temp += ".tmp";
  // A leftover temporary file from an earlier run is removed, and any error from this removal is
  // ignored.
  std::filesystem::remove(temp, ec);
  int code = 0;
  zip_t* zip = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (zip == nullptr) {
    zip_error_t ze;
    // zip_open reports failure only as a code, which is turned into a message here.
    zip_error_init_with_code(&ze, code);
    std::string text = temp.string() + ": " + zip_error_strerror(&ze);
    zip_error_fini(&ze);
    return Fail(error, text);
  }
  for (const std::string& name : names) {
    std::filesystem::path file = sourceDir / name;
    zip_source_t* source = zip_source_file(zip, file.c_str(), 0, -1);
    zip_int64_t index =
        source == nullptr ? -1 : zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // If the add fails, the source has not been taken over by the archive, so it is freed here.
      if (source != nullptr)
        zip_source_free(source);
      std::string text = file.string() + ": " + zip_strerror(zip);
      zip_discard(zip);
      return Fail(error, text);
    }
    auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(zip, i, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_encryption(zip, i, ZIP_EM_AES_256, password.c_str()) != 0 ||
        zip_file_set_mtime(zip, i, kFixedTime, 0) != 0) {
      std::string text = name + ": " + zip_strerror(zip);
      zip_discard(zip);
      return Fail(error, text);
    }
  }
  // zip_close writes the file, and on failure the archive is still open, so it is discarded.
  if (zip_close(zip) != 0) {
    std::string text = temp.string() + ": " + zip_strerror(zip);
    zip_discard(zip);
    return Fail(error, text);
  }
  if (names.empty()) {
    // libzip writes no file for an empty archive; an empty zip is still an archive.
    static const char kEmptyZip[22] = {'P', 'K', 5, 6};
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr || std::fwrite(kEmptyZip, 1, sizeof kEmptyZip, f) != sizeof kEmptyZip) {
      if (f != nullptr)
        std::fclose(f);
      return Fail(error, temp.string() + ": cannot write");
    }
    std::fclose(f);
  }
  // The rename replaces any existing output with the finished archive.
  std::filesystem::rename(temp, output, ec);
  if (ec)
    return Fail(error, output.string() + ": " + ec.message());
  return true;
}

}  // namespace lanterna::skinpack
