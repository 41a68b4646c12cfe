#include "client/install/file_check.h"

#include <zip.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "client/install/file_crc.h"
#include "client/install/file_list.h"
#include "client/install/install_messages.h"
#include "client/install/relaunch.h"
#include "client/install/replacement_file.h"

namespace lanterna {
namespace fs = std::filesystem;
namespace {

// The listed name as a path below the install folder: either separator, no
// absolute names and no ".." steps, so a list can never write outside the folder.
std::optional<fs::path> RelativeTarget(std::string name) {
  for (char& c : name) {
    if (c == '\\')
      c = '/';
  }
  const fs::path relative(name);
  if (name.empty() || relative.is_absolute())
    return std::nullopt;
  for (const fs::path& part : relative) {
    if (part == "..")
      return std::nullopt;
  }
  return relative;
}

// Regular files keep their executable bits from the archive; nothing is group- or
// world-writable.
mode_t MemberMode(zip_t* zip, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) == 0 &&
      system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0111) != 0) {
    return 0755;
  }
  return 0644;
}

bool ExtractMember(zip_t* zip, zip_uint64_t index, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  std::optional<ReplacementFile> out = ReplacementFile::Create(target, MemberMode(zip, index));
  if (!out)
    return false;
  std::unique_ptr<zip_file_t, decltype(&zip_fclose)> member(zip_fopen_index(zip, index, 0),
                                                            &zip_fclose);
  if (!member)
    return false;
  // A damaged member or a CRC mismatch shows as a read error.
  return out->WriteFrom([&](char* data, size_t size) {
    return zip_fread(member.get(), data, size);
  }) && out->Commit();
}

// The file list of the payload; nullopt when it cannot be read or is unusable.
std::optional<FileList> ReadFileList(const PayloadArchive& archive) {
  std::string text;
  std::optional<FileList> list;
  if (archive.ExtractEntry("Files.json", text))
    list = ParseFileList(text);
  if (!list || list->code != 200 || list->data.empty())
    return std::nullopt;
  return list;
}

// Temporaries of replacements that a crash interrupted, in every folder that holds
// listed files (and the installed executable's).
void RemoveLeftovers(const fs::path& installDir, const std::vector<fs::path>& targets) {
  std::map<fs::path, std::set<std::string>> folders;
  const fs::path exe = InstalledExecutablePath(installDir);
  folders[exe.parent_path()].insert(exe.filename().string());
  for (const fs::path& target : targets)
    folders[target.parent_path()].insert(target.filename().string());
  for (const auto& [folder, names] : folders)
    ReplacementFile::RemoveLeftovers(folder, names);
}

}  // namespace

FileCheck CheckFiles(const PayloadArchive& archive, const fs::path& installDir,
                     RepairList& repairList) {
  const std::optional<FileList> list = ReadFileList(archive);
  if (!list) {
    install_text::Show(install_text::kResourceBroken, install_text::kCaptionError);
    return FileCheck::kUnusable;
  }
  std::vector<fs::path> targets;
  for (const FileListEntry& entry : list->data) {
    const std::optional<fs::path> relative = RelativeTarget(entry.filename);
    if (!relative) {
      install_text::Show(install_text::kResourceBroken, install_text::kCaptionError);
      return FileCheck::kUnusable;
    }
    targets.push_back(installDir / *relative);
  }
  RemoveLeftovers(installDir, targets);
  for (size_t i = 0; i < targets.size(); ++i) {
    const FileListEntry& entry = list->data[i];
    const fs::path& target = targets[i];
    std::error_code ec;
    if (fs::exists(target, ec)) {
      // The user's settings file is never compared or replaced once it exists.
      if (entry.filename.find("Option.json") != std::string::npos)
        continue;
      if (FileCrc32(target) == entry.crc)
        continue;
    }
    repairList.emplace(entry.filename, target);
  }
  return repairList.empty() ? FileCheck::kIntact : FileCheck::kRepairNeeded;
}

bool RepairFiles(const PayloadArchive& archive, const RepairList& repairList) {
  std::string bytes;
  if (!archive.ExtractEntry("Setup.zip", bytes)) {
    install_text::Show(install_text::kResourceBroken, install_text::kCaptionNoZip);
    return false;
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!zip) {
    if (source)
      zip_source_free(source);
    install_text::Show(install_text::kResourceBroken, install_text::kCaptionBadZip);
    return false;
  }
  for (const auto& [name, target] : repairList) {
    // Looked up by the name exactly as the list writes it; absent members are passed over.
    const zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
    if (index >= 0)
      ExtractMember(zip, static_cast<zip_uint64_t>(index), target);
  }
  zip_discard(zip);  // read-only: nothing to write back; frees the source too
  // A file that could not be replaced (its folder not writable, a damaged member)
  // may still be there with its old content: it counts as missing.
  std::map<std::string, uint32_t> listedCrc;
  if (const std::optional<FileList> list = ReadFileList(archive)) {
    for (const FileListEntry& entry : list->data)
      listedCrc.emplace(entry.filename, entry.crc);
  }
  for (const auto& [name, target] : repairList) {
    std::error_code ec;
    const auto crc = listedCrc.find(name);
    if (!fs::exists(target, ec) || crc == listedCrc.end() || FileCrc32(target) != crc->second) {
      install_text::Show(install_text::kComponentFailed, install_text::kCaptionFileMissing);
      return false;
    }
  }
  return true;
}

}  // namespace lanterna
