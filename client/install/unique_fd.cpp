/*
 * Wraps a descriptor that is closed on Reset, on move-assignment and on destruction. Reads and
 * writes retry on EINTR. ReadAt uses pread and leaves the file position unchanged, while ReadSome
 * and WriteAll move it. Close returns the result of close and leaves the object invalid.
 */
#include "client/install/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lanterna {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other)
    Reset(std::exchange(other.fd_, -1));
  return *this;
}

UniqueFd UniqueFd::OpenForReading(const std::filesystem::path& path) {
  // Non-blocking, so a FIFO in place of a file cannot stall start-up; regular files
  // ignore the flag.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = fd;
}

bool UniqueFd::Close() {
  if (fd_ < 0)
    return false;
  // Linux releases the descriptor even when close reports an error: never retry.
  const bool ok = ::close(std::exchange(fd_, -1)) == 0;
  return ok;
}

int64_t UniqueFd::Size() const {
  struct stat st {};
  // Anything but a regular file, such as a FIFO, reports -1.
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
    return -1;
  return st.st_size;
}

bool UniqueFd::ReadAt(int64_t offset, void* data, size_t size) const {
  auto* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::pread(fd_, p, size, offset);
    if (n < 0 && errno == EINTR)
      continue;
    // A count of 0 means the file ended before `size` bytes arrived, so a short file fails instead
    // of looping forever.
    if (n <= 0)
      return false;
    p += n;
    offset += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

ssize_t UniqueFd::ReadSome(void* data, size_t size) const {
  ssize_t n;
  do {
    n = ::read(fd_, data, size);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool UniqueFd::WriteAll(const void* data, size_t size) const {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR)
      continue;
    // A write that reports 0 bytes counts as a failure; retrying it could loop forever.
    if (n <= 0)
      return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace lanterna
