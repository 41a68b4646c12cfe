#include "client/install/file_crc.h"

#include <fcntl.h>

#include <memory>

#include "client/install/payload_format.h"
#include "client/install/unique_fd.h"

namespace lanterna {
namespace {

// Large enough that the system call cost vanishes, small enough to stay in the
// second-level cache between the copy and the CRC pass.
constexpr size_t kBlockSize = 128 * 1024;

}  // namespace

uint32_t FileCrc32(const std::filesystem::path& path) {
  const UniqueFd file = UniqueFd::OpenForReading(path);
  if (!file.valid())
    return 0;
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  const auto block = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
  uint32_t crc = 0;
  for (;;) {
    const ssize_t n = file.ReadSome(block.get(), kBlockSize);
    if (n <= 0)
      break;
    crc = Crc32(block.get(), static_cast<size_t>(n), crc);
  }
  return crc;
}

}  // namespace lanterna
