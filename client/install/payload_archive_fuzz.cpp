// Fuzzes the appended-archive reader with whole files. The first input byte picks
// the shape of the file:
//   0: the bytes as they are;
//   1: the bytes followed by a header with a valid CRC and an entry count taken from
//      the input, so arbitrary directories and data blocks are read;
//   2: a round trip: members cut from the input are packed by the archive builder
//      and must come back exactly (by name, ASCII case ignored, the last one winning).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "client/install/payload_archive.h"
#include "client/platform/text.h"
#include "tools/pack/payload_writer.h"

namespace {

using lanterna::PayloadArchive;

void Check(bool ok) {
  if (!ok)
    __builtin_trap();
}

const std::string& FilePath() {
  static const int fd = ::memfd_create("payload", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  return path;
}

void WriteFile(const std::string& bytes) {
  const int fd = std::stoi(FilePath().substr(std::strlen("/proc/self/fd/")));
  Check(::ftruncate(fd, 0) == 0);
  Check(::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size()));
}

void ReadEverything(const std::string& file) {
  PayloadArchive archive(FilePath());
  const int64_t p = archive.FindMarker();
  const auto length = static_cast<int64_t>(file.size());
  const int64_t window = std::min<int64_t>(length / 2, lanterna::kMarkerSearchLimit);
  Check(p == 0 || (p <= -8 && p > -window));
  if (p != 0)
    Check(std::memcmp(file.data() + length + p, lanterna::kArchiveMarker.data(), 8) == 0);
  archive.ReadTable(p);
  std::string out;
  for (const char* name : {"Files.json", "setup.zip"}) {
    if (!archive.ExtractEntry(name, out))
      continue;
    // What came out is some entry's data of that name, by its CRC.
    bool matched = false;
    for (const lanterna::ArchiveEntry& e : archive.table()) {
      std::string_view entryName;
      matched |= e.Name(entryName) && lanterna::EqualsIgnoreAsciiCase(entryName, name) &&
                 e.size == out.size() && e.crc == lanterna::Crc32(out.data(), out.size());
    }
    Check(matched);
  }
}

void RoundTrip(const uint8_t* data, size_t size) {
  // Image length, then members: name length (0..15), data length (0..255), bytes.
  if (size < 1)
    return;
  size_t imageLength = std::min<size_t>(data[0] * 16u, size - 1);
  std::string image(reinterpret_cast<const char*>(data + 1), imageLength);
  size_t at = 1 + imageLength;
  std::vector<lanterna::PayloadMember> members;
  while (at + 2 <= size) {
    const size_t nameLength = data[at] % 16, dataLength = data[at + 1];
    at += 2;
    lanterna::PayloadMember m;
    for (size_t i = 0; i < nameLength && at < size; ++i, ++at) {
      m.name.push_back(static_cast<char>('A' + data[at] % 58));  // letters and a few marks
    }
    const size_t n = std::min(dataLength, size - at);
    m.data.assign(reinterpret_cast<const char*>(data + at), n);
    at += n;
    members.push_back(std::move(m));
  }
  const std::string file = image + lanterna::BuildPayload(image.size(), members);
  WriteFile(file);
  PayloadArchive archive(FilePath());
  // The header is searched only in the last half of the file.
  if (file.size() / 2 <= lanterna::kArchiveHeaderSize) {
    Check(archive.FindMarker() == 0);
    return;
  }
  Check(archive.FindMarker() == -24);
  Check(archive.ReadTable(-24) == !members.empty());
  Check(archive.table().size() == members.size());
  for (const lanterna::PayloadMember& m : members) {
    const lanterna::PayloadMember* last = nullptr;
    for (const lanterna::PayloadMember& other : members) {
      if (lanterna::EqualsIgnoreAsciiCase(other.name, m.name))
        last = &other;
    }
    std::string out;
    Check(archive.ExtractEntry(m.name, out));
    Check(out == last->data);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  const uint8_t shape = data[0] % 3;
  ++data;
  --size;
  if (shape == 2) {
    RoundTrip(data, size);
    return 0;
  }
  std::string file(reinterpret_cast<const char*>(data), size);
  if (shape == 1 && size >= 2) {
    lanterna::ArchiveHeader header;
    header.marker = lanterna::kArchiveMarker;
    header.count = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8;
    if (data[0] & 1)
      header.count |= 0xfff00000u;  // sometimes far more than the file holds
    header.crc = header.ComputeCrc();
    uint8_t raw[lanterna::kArchiveHeaderSize];
    header.Encode(raw);
    file.append(reinterpret_cast<const char*>(raw), sizeof raw);
  }
  WriteFile(file);
  ReadEverything(file);
  return 0;
}
