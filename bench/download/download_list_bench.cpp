// The download list against the engine alone and against `curl -o`: one large
// file from the demo store's file host on loopback, started from the order files
// chooser and shown in the list polled every 500 ms (download_list_child, the
// client's side in a process of its own), the same file with the engine alone
// (xldl_child) and with curl, side by side in the same run. Prints throughput
// list/curl (goal >= 1.00) and the CPU time of the client's process while the
// list polls (from the hand-over to the chooser's task until the list shows it
// complete) against the engine alone (goal <= 1.10); the whole process's CPU,
// start-up included, is printed beside it. Each round also prints the load
// average, and the end the per-round medians with their spread.
// Needs a display (run under xvfb-run).
// Usage: download_list_bench [size in MiB, default 2048] [rounds, default 3]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/demo_accounts.h"
#include "store/testing/demo_store.h"

namespace {

namespace fs = std::filesystem;

struct Run {
  bool ok = false;
  double seconds = 0;
  double cpuSeconds = 0;
  double transferSeconds = 0;  // the list child's own figures
  double transferCpuSeconds = 0;
};

double ToSeconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

Run RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  int out[2];
  if (pipe(out) != 0)
    return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.cpuSeconds = ToSeconds(usage.ru_utime) + ToSeconds(usage.ru_stime);
  auto figure = [&text](const std::string& key) {
    const size_t at = text.find(key + " ");
    return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + key.size() + 1);
  };
  run.transferSeconds = figure("list-transfer-seconds");
  run.transferCpuSeconds = figure("list-transfer-cpu-seconds");
  return run;
}

// The machine is shared: the one-minute load average goes beside the figures.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one.empty() ? "?" : one;
}

struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread SpreadOf(std::vector<double> values) {
  if (values.empty())
    return {};
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

void PrintSpread(const char* what, const std::vector<double>& values) {
  const Spread s = SpreadOf(values);
  std::printf("  %-42s median %5.2fx  (%.2f-%.2f)\n", what, s.median, s.low, s.high);
}

void Print(const char* who, const Run& r, double mib) {
  std::printf("  %-8s %s %8.1f MiB/s %7.2f s  CPU %6.2f s\n", who, r.ok ? "ok    " : "FAILED",
              mib / r.seconds, r.seconds, r.cpuSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  const long long mib = argc > 1 ? std::atoll(argv[1]) : 2048;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  auto store = lanterna::DemoStore::Start(false);
  setenv("LANTERNA_CA_FILE", store->CaFile().c_str(), 1);
  setenv("LANTERNA_FILELIST_HOST", store->BaseUrl().c_str(), 1);
  const fs::path dir =
      fs::temp_directory_path() / ("download_list_bench_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string name = "bench.bin";
  const fs::path file = dir / name;
  const std::string url = store->TestFileUrl(mib << 20, name);
  const double size = static_cast<double>(mib);
  std::printf("== %lld MiB over HTTPS on loopback into %s\n", mib, dir.c_str());
  Run list, engine, curl;  // sums over the rounds
  // Per round, each against the curl run of the same round.
  std::vector<double> listRatio, handOverRatio, engineRatio, cpuRatio, pollCpuRatio;
  bool ok = true;
  for (int round = 1; round <= rounds && ok; ++round) {
    // The three take turns at going first, so that none always meets a cold
    // or a warm page cache.
    Run l, e, c;
    for (int k = 0; k < 3; ++k) {
      fs::remove(file);
      switch ((k + round - 1) % 3) {
        case 0:
          l = RunProcess({DOWNLOAD_LIST_CHILD_PATH, LANTERNA_SKINS_DIR, LANTERNA_DIST_DIR,
                          store->BaseUrl(), store->CaFile(), lanterna::kDemoMemberOpenid,
                          lanterna::kDemoFilesOrderSn, url, dir.string(), name});
          break;
        case 1:
          e = RunProcess({XLDL_CHILD_PATH, url, dir.string(), name, "-1"});
          break;
        default:
          c = RunProcess(
              {"/usr/bin/curl", "-sS", "--cacert", store->CaFile(), "-o", file.string(), url});
          break;
      }
    }
    fs::remove(file);
    std::printf("round %d (load average %s)\n", round, LoadAverage().c_str());
    Print("list", l, size);
    std::printf("  %-8s        %8.1f MiB/s %7.2f s  CPU %6.2f s  (hand-over to completion shown)\n",
                "", size / l.transferSeconds, l.transferSeconds, l.transferCpuSeconds);
    Print("engine", e, size);
    Print("curl -o", c, size);
    ok = l.ok && e.ok && c.ok;
    if (ok) {
      listRatio.push_back(c.seconds / l.seconds);
      handOverRatio.push_back(c.seconds / l.transferSeconds);
      engineRatio.push_back(c.seconds / e.seconds);
      cpuRatio.push_back(l.cpuSeconds / e.cpuSeconds);
      pollCpuRatio.push_back(l.transferCpuSeconds / e.cpuSeconds);
    }
    list.seconds += l.seconds;
    list.cpuSeconds += l.cpuSeconds;
    list.transferSeconds += l.transferSeconds;
    list.transferCpuSeconds += l.transferCpuSeconds;
    engine.seconds += e.seconds;
    engine.cpuSeconds += e.cpuSeconds;
    curl.seconds += c.seconds;
  }
  fs::remove_all(dir);
  if (!ok)
    return 1;
  std::printf(
      "over %d rounds: throughput list/curl %.2fx (goal >= 1.00; whole client process), "
      "list hand-over to completion shown/curl %.2fx, engine alone/curl %.2fx, "
      "CPU list/engine alone %.2fx (whole client process, start-up included), "
      "CPU while the list polls/engine alone %.2fx (goal <= 1.10)\n",
      rounds, curl.seconds / list.seconds, curl.seconds / list.transferSeconds,
      curl.seconds / engine.seconds, list.cpuSeconds / engine.cpuSeconds,
      list.transferCpuSeconds / engine.cpuSeconds);
  std::printf("per round (median, lowest-highest):\n");
  PrintSpread("throughput list/curl", listRatio);
  PrintSpread("list hand-over to completion shown/curl", handOverRatio);
  PrintSpread("engine alone/curl", engineRatio);
  PrintSpread("CPU list/engine alone", cpuRatio);
  PrintSpread("CPU while the list polls/engine alone", pollCpuRatio);
  return 0;
}
