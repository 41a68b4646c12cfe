// The bytes the demo store's file host serves. Every file's content is a
// deterministic stream keyed by its file name alone, so a test can compute the
// expected bytes of any range without asking the server. Byte i of a file is
// byte (i % 8) (little-endian) of word i / 8, each word a SplitMix64 mix of the
// name's FNV-1a hash and the word index: random access costs O(1). A file
// revised on the server (a test switch) gets revision 1, 2, ... and new content.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lanterna {

inline std::uint64_t DemoFileSeed(std::string_view name, int revision = 0) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : name) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h ^ (static_cast<std::uint64_t>(revision) * 0xd6e8feb86659fd93ULL);
}

inline std::uint64_t DemoFileWord(std::uint64_t seed, std::uint64_t index) {
  std::uint64_t z = seed + (index + 1) * 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Writes n bytes of the file's content starting at offset into out.
inline void FillDemoFileContent(std::uint64_t seed, std::uint64_t offset, char* out,
                                std::size_t n) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t word = offset / 8;
  const std::size_t skip = static_cast<std::size_t>(offset % 8);
  if (skip != 0 && n > 0) {  // the rest of a word the range starts inside
    const std::uint64_t value = DemoFileWord(seed, word++);
    const std::size_t take = std::min<std::size_t>(8 - skip, n);
    std::memcpy(out, reinterpret_cast<const char*>(&value) + skip, take);
    out += take;
    n -= take;
  }
  for (; n >= 8; n -= 8, out += 8) {
    const std::uint64_t value = DemoFileWord(seed, word++);
    std::memcpy(out, &value, 8);
  }
  if (n > 0) {
    const std::uint64_t value = DemoFileWord(seed, word);
    std::memcpy(out, &value, n);
  }
}

inline std::string DemoFileContent(std::string_view name, std::uint64_t offset, std::size_t n,
                                   int revision = 0) {
  std::string bytes(n, '\0');
  FillDemoFileContent(DemoFileSeed(name, revision), offset, bytes.data(), n);
  return bytes;
}

}  // namespace lanterna
