// The whole machine-string composition on this machine, as start-up runs it.
#include <benchmark/benchmark.h>

#include "client/device/cpu_info.h"
#include "client/device/device_id.h"
#include "client/device/machine_string.h"

namespace {

void BM_GetMachineString(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(lanterna::GetMachineString());
  }
}
BENCHMARK(BM_GetMachineString)->Unit(benchmark::kMillisecond);

// The processor section alone (libcpuid visits every logical processor).
void BM_CpuInfoCollect(benchmark::State& state) {
  for (auto _ : state) {
    lanterna::CpuInfo cpu;
    benchmark::DoNotOptimize(cpu.Collect());
  }
}
BENCHMARK(BM_CpuInfoCollect)->Unit(benchmark::kMillisecond);

void BM_DeviceId(benchmark::State& state) {
  const std::string hardware = lanterna::HardwareString(lanterna::GetMachineString());
  for (auto _ : state) {
    benchmark::DoNotOptimize(lanterna::DeviceIdFromHardware(hardware));
  }
}
BENCHMARK(BM_DeviceId)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
