// How fast the file host makes content: generating a 256 KiB piece next to
// copying one (the least any server does per piece), side by side.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "store/testing/file_content.h"

namespace {

constexpr size_t kPiece = 256 * 1024;

void BM_GenerateDemoContent(benchmark::State& state) {
  std::vector<char> out(kPiece);
  const std::uint64_t seed = lanterna::DemoFileSeed("bench.bin");
  std::uint64_t offset = 3;  // unaligned, as a resumed range may be
  for (auto _ : state) {
    lanterna::FillDemoFileContent(seed, offset, out.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    offset += kPiece;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPiece);
}
BENCHMARK(BM_GenerateDemoContent);

void BM_CopyReference(benchmark::State& state) {
  std::vector<char> in(kPiece, 'x');
  std::vector<char> out(kPiece);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), kPiece);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPiece);
}
BENCHMARK(BM_CopyReference);

}  // namespace

BENCHMARK_MAIN();
