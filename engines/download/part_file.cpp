#include "engines/download/part_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "engines/download/file_name.h"
#include "engines/download/include/xldl_api.h"

namespace lanterna::xldl {
namespace {

int WriteFailure(int err) {
  (void)err;  // ENOSPC, EDQUOT, EIO, EFBIG: all are a failed write to the user.
  return kEngineFailWriteFile;
}

bool ReadSmallFile(int dirFd, const std::string& name, std::string* out) {
  const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return false;
  char buf[4096];
  ssize_t n;
  out->clear();
  while ((n = read(fd, buf, sizeof(buf))) > 0 && out->size() < 64 * 1024)
    out->append(buf, n);
  close(fd);
  return n == 0;
}

bool UnlinkIfPresent(int dirFd, const std::string& name) {
  return unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT;
}

}  // namespace

std::string Validator::Serialize() const {
  std::ostringstream out;
  out << "etag=" << etag << "\nlast-modified=" << lastModified << "\nlength=" << length << "\n";
  return out.str();
}

bool Validator::Parse(const std::string& text, Validator* out) {
  Validator v;
  bool haveLength = false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos)
      return false;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "etag") {
      v.etag = value;
    } else if (key == "last-modified") {
      v.lastModified = value;
    } else if (key == "length") {
      char* end = nullptr;
      errno = 0;
      v.length = std::strtoll(value.c_str(), &end, 10);
      if (errno != 0 || end == value.c_str() || *end != '\0' || v.length < -1)
        return false;
      haveLength = true;
    }
  }
  if (!haveLength)
    return false;
  *out = v;
  return true;
}

PartFile::~PartFile() {
  Close();
}

int PartFile::Open(const std::string& folder, const std::string& name) {
  Close();
  name_ = name;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  dirFd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd_ < 0)
    return kEngineFailCreateFile;
  fd_ = openat(dirFd_, (name_ + std::string(kPartSuffix)).c_str(),
               O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  struct stat st {};
  // One writer per file: a second task (or a second client) on the same name fails
  // instead of interleaving its bytes with the first one's.
  if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) ||
      flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    Close();
    return kEngineFailCreateFile;
  }
  std::string text;
  Validator v;
  const bool usable = ReadSmallFile(dirFd_, name_ + std::string(kValidatorSuffix), &text) &&
                      Validator::Parse(text, &v) && !v.IfRange().empty() &&
                      (v.length < 0 || st.st_size <= v.length);
  if (!usable)
    return Restart();
  saved_ = v;
  offset_ = writeBehind_ = st.st_size;
  return kEngineFailNone;
}

void PartFile::SeekBack(int64_t offset) {
  if (offset >= 0 && offset < offset_)
    offset_ = offset;
  writeBehind_ = std::min(writeBehind_, offset_);
}

int PartFile::Restart() {
  offset_ = writeBehind_ = 0;
  saved_ = Validator{};
  if (ftruncate(fd_, 0) != 0)
    return kEngineFailWriteFile;
  if (!UnlinkIfPresent(dirFd_, name_ + std::string(kValidatorSuffix)))
    return kEngineFailDeleteFile;
  return kEngineFailNone;
}

int PartFile::SaveValidator(const Validator& v) {
  const std::string temp = name_ + std::string(kValidatorTempSuffix);
  const std::string final = name_ + std::string(kValidatorSuffix);
  if (v.IfRange().empty()) {
    // Without a validator the data cannot be proven to match a later answer.
    saved_ = v;
    return UnlinkIfPresent(dirFd_, final) ? kEngineFailNone : kEngineFailDeleteFile;
  }
  const int fd =
      openat(dirFd_, temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    return kEngineFailCreateFile;
  const std::string text = v.Serialize();
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       fdatasync(fd) == 0;
  close(fd);
  if (!written || renameat(dirFd_, temp.c_str(), dirFd_, final.c_str()) != 0) {
    unlinkat(dirFd_, temp.c_str(), 0);
    return kEngineFailWriteFile;
  }
  saved_ = v;
  return kEngineFailNone;
}

int PartFile::Reserve(int64_t length) {
  if (fd_ < 0 || length <= offset_)
    return kEngineFailNone;
  if (fallocate(fd_, FALLOC_FL_KEEP_SIZE, offset_, length - offset_) == 0)
    return kEngineFailNone;
  const int err = errno;
  if (err == EOPNOTSUPP || err == ENOSYS)
    return kEngineFailNone;  // writes will tell instead
  // Give back whatever part of the reservation was made; the data stays.
  if (ftruncate(fd_, offset_) != 0)
    return kEngineFailWriteFile;
  return WriteFailure(err);
}

int PartFile::Write(const char* data, size_t size) {
  if (fd_ < 0)
    return kEngineFailWriteFile;
  // Written straight through: libcurl hands over record-sized pieces, and on a
  // disk file system copying them into a larger buffer first was measurably slower.
  while (size > 0) {
    const ssize_t n = pwrite(fd_, data, size, offset_);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return WriteFailure(errno);
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset_ += n;
  }
  if (offset_ - writeBehind_ >= kWriteBehindBytes) {
    // Only starts the writing: an error shows in the sync at completion. Without
    // it the page cache would hold the whole file until that sync, which then
    // keeps the finished download waiting for the disk.
    sync_file_range(fd_, writeBehind_, offset_ - writeBehind_, SYNC_FILE_RANGE_WRITE);
    writeBehind_ = offset_;
  }
  return kEngineFailNone;
}

int PartFile::Complete(int64_t expectedLength) {
  if (fdatasync(fd_) != 0)
    return kEngineFailWriteFile;
  struct stat st {};
  if (fstat(fd_, &st) != 0)
    return kEngineFailReadFile;
  if (expectedLength >= 0 && st.st_size != expectedLength)
    return kEngineFailFileCheck;
  const std::string part = name_ + std::string(kPartSuffix);
  // Never replace a file of the same name that appeared meanwhile.
  if (renameat2(dirFd_, part.c_str(), dirFd_, name_.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS)
      return kEngineFailRename;
    if (linkat(dirFd_, part.c_str(), dirFd_, name_.c_str(), 0) != 0)
      return kEngineFailRename;
    unlinkat(dirFd_, part.c_str(), 0);
  }
  UnlinkIfPresent(dirFd_, name_ + std::string(kValidatorSuffix));
  fsync(dirFd_);
  Close();
  return kEngineFailNone;
}

void PartFile::Close() {
  if (fd_ >= 0) {
    // A stopped download gives back the space reserved beyond its data (truncating
    // to the current length frees it); a resume reserves it again.
    struct stat st {};
    if (fstat(fd_, &st) == 0 && ftruncate(fd_, st.st_size) != 0) {
      // Nothing is lost: the space simply stays reserved.
    }
    close(fd_);
  }
  if (dirFd_ >= 0)
    close(dirFd_);
  fd_ = dirFd_ = -1;
}

bool PartFile::RemoveTemporary(const std::string& folder, const std::string& name) {
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0)
    return errno == ENOENT;
  const bool removed = UnlinkIfPresent(dirFd, name + std::string(kPartSuffix)) &&
                       UnlinkIfPresent(dirFd, name + std::string(kValidatorSuffix));
  UnlinkIfPresent(dirFd, name + std::string(kValidatorTempSuffix));
  close(dirFd);
  return removed;
}

}  // namespace lanterna::xldl
