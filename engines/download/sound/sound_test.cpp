// The completion sound staged into the distributable: a playable PCM WAV file of
// under two seconds that is neither silent nor clipped.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace {

// Little-endian read from the highest byte down, each shift making room for the next lower byte:
// bytes 0x10 0x27 give 0x2710, i.e. 10000.
uint32_t Le(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

TEST(CompletionSoundTest, IsStagedAsAShortAudiblePcmWave) {
  const std::filesystem::path path =
      std::filesystem::path(LANTERNA_DIST_DIR) / "Thunder/Sound/download-complete.wav";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  const std::string wav{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // The RIFF size counts every byte after the first eight.
  EXPECT_EQ(Le(wav, 4, 4), wav.size() - 8);
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le(wav, 20, 2), 1u) << "PCM";
  const uint32_t channels = Le(wav, 22, 2);
  const uint32_t rate = Le(wav, 24, 4);
  EXPECT_EQ(Le(wav, 34, 2), 16u) << "16-bit samples";
  ASSERT_EQ(wav.substr(36, 4), "data");
  const uint32_t dataBytes = Le(wav, 40, 4);
  // A data chunk that is not the rest of the file means extra chunks or a wrong size field.
  ASSERT_EQ(dataBytes, wav.size() - 44);
  ASSERT_GT(channels * rate, 0u);
  // Two bytes per sample, as checked above; 39690 data bytes at 22050 Hz mono give 0.9 s.
  const double seconds = static_cast<double>(dataBytes) / (2.0 * channels * rate);
  EXPECT_GT(seconds, 0.2);
  EXPECT_LT(seconds, 2.0);

  int peak = 0;
  // at + 1 < size keeps a trailing odd byte out of the scan.
  for (size_t at = 44; at + 1 < wav.size(); at += 2)
    peak = std::max(peak, std::abs(static_cast<int16_t>(Le(wav, at, 2))));
  EXPECT_GT(peak, 3000) << "audible";
  // Strictly below 32767, so a full-scale sample counts as clipped.
  EXPECT_LT(peak, 32767) << "not clipped";
  // Ends in silence, so playback stops without a click.
  EXPECT_LT(std::abs(static_cast<int16_t>(Le(wav, wav.size() - 2, 2))), 200);
}

}  // namespace
