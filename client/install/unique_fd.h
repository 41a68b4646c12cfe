// An owned POSIX file descriptor and the few whole-buffer reads and writes the
// install step needs.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>

namespace lanterna {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { Reset(); }

  // Opens read-only (close-on-exec, non-blocking); invalid on failure.
  static UniqueFd OpenForReading(const std::filesystem::path& path);

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  void Reset(int fd = -1);
  // Closes and reports whether the close succeeded (a late write error shows here).
  [[nodiscard]] bool Close();

  // The file's length, or -1.
  int64_t Size() const;
  // Reads exactly `size` bytes at `offset`; false on an error or a short file.
  [[nodiscard]] bool ReadAt(int64_t offset, void* data, size_t size) const;
  // Reads up to `size` bytes from the current position; the count, 0 at the end, -1 on error.
  ssize_t ReadSome(void* data, size_t size) const;
  // Writes all `size` bytes at the current position.
  [[nodiscard]] bool WriteAll(const void* data, size_t size) const;

 private:
  int fd_ = -1;
};

}  // namespace lanterna
