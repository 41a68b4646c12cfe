// Writes a file's new content beside it and puts it in place only once it is
// complete and on disk: a crash or a full disk part-way leaves the old file (or
// none) and a stray temporary, never a torn file. Renaming also works over an
// executable that is running.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "client/install/unique_fd.h"

namespace lanterna {

class ReplacementFile {
 public:
  // Creates the temporary file in the target's folder (which must exist).
  [[nodiscard]] static std::optional<ReplacementFile> Create(const std::filesystem::path& target,
                                                             mode_t mode);

  // Removes the temporaries that a crash part-way left in `folder` for any of the
  // file names `names`: regular files named "." + name + "." + six letters or
  // digits. Anything else in the folder stays. Returns how many were removed.
  static size_t RemoveLeftovers(const std::filesystem::path& folder,
                                const std::set<std::string>& names);

  ReplacementFile(ReplacementFile&&) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  // Removes the temporary file unless Commit succeeded.
  ~ReplacementFile();

  [[nodiscard]] bool Write(const void* data, size_t size);
  // Writes what `read(buffer, capacity)` yields (a byte count, 0 at the end, negative
  // on an error) until the end; false on a read or write error.
  [[nodiscard]] bool WriteFrom(const std::function<int64_t(char*, size_t)>& read);
  // Syncs the content, gives it its mode and renames it over the target, then
  // syncs the folder. False (target untouched) when any write or step failed.
  [[nodiscard]] bool Commit();

 private:
  ReplacementFile(std::filesystem::path target, std::filesystem::path temp, UniqueFd fd,
                  mode_t mode);

  std::filesystem::path target_;
  std::filesystem::path temp_;
  UniqueFd fd_;
  mode_t mode_;
  bool failed_ = false;
  bool committed_ = false;
};

}  // namespace lanterna
