// Writes the sound the download list plays when a download completes: a short
// rising two-note chime, synthesised here so the project owns every byte of it.
// Usage: lanterna-make-sound <output.wav>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kSeconds = 0.9;

void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A bell-like note: a fundamental with two softer partials, a 5 ms attack and an
// exponential decay.
double Note(double t, double frequency, double decay) {
  if (t < 0)
    return 0;
  const double attack = std::min(1.0, t / 0.005);
  const double envelope = attack * std::exp(-t * decay);
  const double w = 2 * std::numbers::pi * frequency * t;
  return envelope * (std::sin(w) + 0.35 * std::sin(2 * w) + 0.12 * std::sin(3 * w));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.wav>\n", argv[0]);
    return 2;
  }
  const int frames = static_cast<int>(kRate * kSeconds);
  std::vector<int16_t> samples(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // E6 then A6, the second entering after 120 ms.
    double v = 0.5 * Note(t, 1318.5, 6.0) + 0.55 * Note(t - 0.12, 1760.0, 5.0);
    // Fade the last 30 ms to silence so playback ends without a click.
    const double tail = kSeconds - t;
    if (tail < 0.03)
      v *= tail / 0.03;
    samples[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v * 0.6 * 32767 / 1.5));
  }

  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::string wav = "RIFF";
  PutLe(wav, 36 + dataBytes, 4);
  wav += "WAVEfmt ";
  PutLe(wav, 16, 4);         // format chunk size
  PutLe(wav, 1, 2);          // PCM
  PutLe(wav, 1, 2);          // mono
  PutLe(wav, kRate, 4);      // sample rate
  PutLe(wav, kRate * 2, 4);  // bytes per second
  PutLe(wav, 2, 2);          // bytes per frame
  PutLe(wav, 16, 2);         // bits per sample
  wav += "data";
  PutLe(wav, dataBytes, 4);
  for (int16_t s : samples)
    PutLe(wav, static_cast<uint16_t>(s), 2);

  const std::string target = argv[1];
  const std::string temp = target + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << wav;
    if (!out.flush()) {
      std::fprintf(stderr, "cannot write %s\n", temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    std::fprintf(stderr, "cannot write %s\n", target.c_str());
    return 1;
  }
  return 0;
}
