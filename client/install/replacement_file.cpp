/*
 * Implements replace-by-rename. Create makes a hidden temporary "." + name + ".XXXXXX" beside the
 * target with mkostemp. Write and WriteFrom append to it and latch failed_ on the first error.
 * Commit sets the mode, syncs, closes and renames the temporary over the target. The destructor
 * unlinks the temporary unless committed_ is set. RemoveLeftovers finds temporaries with the same
 * name pattern left by processes that never reached the destructor.
 */
#include "client/install/replacement_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <memory>
#include <string>
#include <utility>

namespace lanterna {

std::optional<ReplacementFile> ReplacementFile::Create(const std::filesystem::path& target,
                                                       mode_t mode) {
  // A hidden name that no listed file uses; the suffix makes it unique.
  std::string pattern =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkostemp fills in the six X's in place, so pattern then holds the real temporary path used
  // later for the rename and the unlink.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  return ReplacementFile(target, pattern, UniqueFd(fd), mode);
}

size_t ReplacementFile::RemoveLeftovers(const std::filesystem::path& folder,
                                        const std::set<std::string>& names) {
  constexpr size_t kSuffix = 7;  // "." and the six characters mkostemp fills in
  size_t removed = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // At least one name character is required. For "x", ".x.abc123" has 9 characters (more than
    // 8), name[9 - 7] = name[2] is '.', and substr(1, 9 - 8) gives back "x".
    if (name.size() <= kSuffix + 1 || name.front() != '.' || name[name.size() - kSuffix] != '.')
      continue;
    bool random = true;
    for (size_t i = name.size() - kSuffix + 1; i < name.size(); ++i)
      random = random && std::isalnum(static_cast<unsigned char>(name[i]));
    if (!random || !names.contains(name.substr(1, name.size() - kSuffix - 1)))
      continue;
    // Only what Create makes: a regular file, never a link or a folder.
    std::error_code typeError;
    if (it->symlink_status(typeError).type() == std::filesystem::file_type::regular &&
        ::unlink(it->path().c_str()) == 0) {
      ++removed;
    }
  }
  return removed;
}

ReplacementFile::ReplacementFile(std::filesystem::path target, std::filesystem::path temp,
                                 UniqueFd fd, mode_t mode)
    : target_(std::move(target)), temp_(std::move(temp)), fd_(std::move(fd)), mode_(mode) {}

// The moved-from object gets committed_ = true, so its destructor leaves alone the temporary this
// object now owns.
ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::move(other.fd_)),
      mode_(other.mode_),
      failed_(other.failed_),
      committed_(std::exchange(other.committed_, true)) {}

ReplacementFile::~ReplacementFile() {
  if (committed_)
    return;
  fd_.Reset();
  ::unlink(temp_.c_str());
}

bool ReplacementFile::Write(const void* data, size_t size) {
  if (!failed_ && !fd_.WriteAll(data, size))
    failed_ = true;
  return !failed_;
}

bool ReplacementFile::WriteFrom(const std::function<int64_t(char*, size_t)>& read) {
  constexpr size_t kBlockSize = 256 * 1024;
  const auto block = std::make_unique_for_overwrite<char[]>(kBlockSize);
  for (;;) {
    const int64_t n = read(block.get(), kBlockSize);
    // A negative count latches failed_ so Commit later refuses; a count of 0 ends the loop and
    // reports whether all earlier writes succeeded.
    if (n < 0)
      failed_ = true;
    if (n <= 0)
      return !failed_;
    if (!Write(block.get(), static_cast<size_t>(n)))
      return false;
  }
}

bool ReplacementFile::Commit() {
  if (failed_ || committed_)
    return false;
  // The mode is set before the rename, so the target never appears with the temporary's mode.
  // fsync puts the data on disk before the rename makes it visible, and a failing close can report
  // a deferred write error.
  if (::fchmod(fd_.get(), mode_) != 0 || ::fsync(fd_.get()) != 0 || !fd_.Close())
    return false;
  if (::rename(temp_.c_str(), target_.c_str()) != 0)
    return false;
  committed_ = true;
  // Make the rename itself durable; the new content is complete either way.
  const UniqueFd folder(::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid())
    ::fsync(folder.get());
  return true;
}

}  // namespace lanterna
