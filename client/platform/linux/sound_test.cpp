/*
 * Checks that PlaySoundFile returns false for a missing file and true for a real WAV file, even
 * where no sound device or server may be available.
 */
#include "client/platform/sound.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace lanterna {
namespace {

// A silent 8 kHz mono PCM file of 100 samples.
void WriteSilentWav(const std::filesystem::path& p) {
  std::ofstream out(p, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  // The RIFF size counts the bytes after it: 36 for the WAVE tag, the fmt chunk and the data
  // header, plus the 100 samples.
  u32(36 + 100);
  out << "WAVEfmt ";
  // PCM format 1, one channel, 8000 Hz; byte rate 8000 = 8000 × 1 channel × 1 byte, block align 1,
  // 8 bits. 8-bit samples are unsigned, so 128 is silence.
  u32(16), u16(1), u16(1), u32(8000), u32(8000), u16(1), u16(8);
  out << "data";
  u32(100);
  for (int i = 0; i < 100; ++i)
    out.put(static_cast<char>(128));
}

TEST(SoundTest, MissingFileFailsAndNoSoundDeviceIsNoError) {
  const auto dir = std::filesystem::temp_directory_path();
  EXPECT_FALSE(PlaySoundFile(dir / "lanterna-no-such-sound.wav"));
  const auto wav = dir / ("lanterna-sound-" + std::to_string(getpid()) + ".wav");
  WriteSilentWav(wav);
  EXPECT_TRUE(PlaySoundFile(wav));
  std::filesystem::remove(wav);
}

}  // namespace
}  // namespace lanterna
