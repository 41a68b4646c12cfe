#include "client/install/file_crc.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "client/install/unique_fd.h"

namespace lanterna {
namespace {

// Large enough that the system call cost vanishes, small enough to stay in the
// second-level cache between the copy and the CRC pass.
constexpr size_t kBlockSize = 128 * 1024;

// The same CRC-32 as zlib's crc32 (and Crc32 of the archive format), computed with
// carry-less multiplication where the processor has it: several times faster than
// zlib's table-driven loop, which would otherwise be nearly all of the check's time.
uint32_t FastCrc32(const void* data, size_t size, uint32_t crc = 0) {
  return libdeflate_crc32(crc, data, size);
}

// Whatever a mapping cannot cover (pipes, devices, a failed mapping): read in
// blocks, each copied out of the kernel once.
uint32_t CrcByReading(const UniqueFd& file) {
  const auto block = std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
  uint32_t crc = 0;
  for (;;) {
    const ssize_t n = file.ReadSome(block.get(), kBlockSize);
    if (n <= 0)
      break;
    crc = FastCrc32(block.get(), static_cast<size_t>(n), crc);
  }
  return crc;
}

bool AllInMemory(void* mapped, size_t size) {
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((size + page - 1) / page);
  return ::mincore(mapped, size, resident.data()) == 0 &&
         std::all_of(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
}

}  // namespace

uint32_t FileCrc32(const std::filesystem::path& path) {
  const UniqueFd file = UniqueFd::OpenForReading(path);
  if (!file.valid())
    return 0;
  ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  // A regular file whose pages the system already holds in memory is mapped and
  // goes through the CRC where it lies, without being copied out first: the
  // check then costs about what the CRC of the bytes costs. Pages that would
  // have to come from the disk are read instead, because a mapping reports a
  // failed disk read as a fault that ends the process, where a read reports an
  // error (and the file is then repaired).
  struct stat info {};
  if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    const auto size = static_cast<size_t>(info.st_size);
    void* const mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (mapped != MAP_FAILED) {
      std::optional<uint32_t> crc;
      if (AllInMemory(mapped, size))
        crc = FastCrc32(mapped, size);
      ::munmap(mapped, size);
      if (crc)
        return *crc;
    }
  }
  return CrcByReading(file);
}

}  // namespace lanterna
