#include "client/install/payload_archive.h"

#include <algorithm>
#include <cstring>

#include "client/install/unique_fd.h"
#include "client/platform/text.h"

namespace lanterna {
namespace {

// Directory entries are read in blocks of this many, walking towards the file's start.
constexpr size_t kEntriesPerRead = 1024;

}  // namespace

PayloadArchive::PayloadArchive(std::filesystem::path path, const PayloadKey& key)
    : path_(std::move(path)), key_(key) {}

int64_t PayloadArchive::FindMarker() const {
  const UniqueFd file = UniqueFd::OpenForReading(path_);
  const int64_t length = file.Size();
  if (length < 0)
    return 0;
  const int64_t window = std::min(length / 2, kMarkerSearchLimit);
  if (window <= 8)
    return 0;
  // Every candidate lies within the last window - 1 bytes: read them once and search
  // from the end, which gives the same answer as probing position by position.
  const auto span = static_cast<size_t>(window - 1);
  std::vector<uint8_t> tail(span);
  if (!file.ReadAt(length - static_cast<int64_t>(span), tail.data(), span))
    return 0;
  for (int64_t p = -8; p > -window; --p) {
    const uint8_t* candidate = tail.data() + span + p;
    if (std::memcmp(candidate, kArchiveMarker.data(), kArchiveMarker.size()) == 0)
      return p;
  }
  return 0;
}

bool PayloadArchive::ReadTable(int64_t position) {
  const UniqueFd file = UniqueFd::OpenForReading(path_);
  const int64_t length = file.Size();
  if (length < 0)
    return false;
  const int64_t headerStart = length + position;
  uint8_t headerBytes[kArchiveHeaderSize];
  if (position >= 0 || headerStart < 0 ||
      !file.ReadAt(headerStart, headerBytes, sizeof headerBytes)) {
    return false;
  }
  const ArchiveHeader header = ArchiveHeader::Decode(headerBytes);
  if (header.ComputeCrc() != header.crc)
    return !table_.empty();

  // Entry i ends 84 * i bytes before the header; only the ones that lie wholly
  // inside the file can be read.
  const auto readable = static_cast<uint64_t>(headerStart) / kArchiveEntrySize;
  const uint64_t wanted = std::min<uint64_t>(header.count, readable);
  std::vector<uint8_t> block;
  for (uint64_t done = 0; done < wanted;) {
    const auto n = static_cast<size_t>(std::min<uint64_t>(wanted - done, kEntriesPerRead));
    block.resize(n * kArchiveEntrySize);
    const int64_t blockStart = headerStart - static_cast<int64_t>((done + n) * kArchiveEntrySize);
    if (!file.ReadAt(blockStart, block.data(), block.size()))
      return false;
    // The block holds entries done + n - 1 (first) to done (last).
    for (size_t i = n; i-- > 0;) {
      uint8_t* raw = block.data() + i * kArchiveEntrySize;
      Scramble(raw, kArchiveEntrySize, key_);
      table_.push_back(ArchiveEntry::Decode(raw));
    }
    done += n;
  }
  if (wanted < header.count)
    return false;  // the directory runs past the file's start
  return !table_.empty();
}

bool PayloadArchive::ExtractEntry(std::string_view name, std::string& out) const {
  if (table_.empty())
    return false;
  const UniqueFd file = UniqueFd::OpenForReading(path_);
  const int64_t length = file.Size();
  if (length < 0)
    return false;
  bool found = false;
  std::string data, last;
  for (const ArchiveEntry& entry : table_) {
    std::string_view entryName;
    // A name without its terminating zero is damaged and matches nothing.
    if (!entry.Name(entryName) || !EqualsIgnoreAsciiCase(entryName, name))
      continue;
    if (static_cast<int64_t>(entry.offset) + entry.size > length)
      return false;
    data.resize(entry.size);
    if (!file.ReadAt(entry.offset, data.data(), data.size()))
      return false;
    Scramble(reinterpret_cast<uint8_t*>(data.data()), data.size(), key_);
    if (Crc32(data.data(), data.size()) != entry.crc)
      continue;
    last.swap(data);
    found = true;
  }
  // The output changes only on success.
  if (found)
    out.swap(last);
  return found;
}

}  // namespace lanterna
