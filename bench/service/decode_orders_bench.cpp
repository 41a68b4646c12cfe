// Decoding a 5,000-order answer with the client's decoder, side by side with
// RapidJSON's bare DOM parse of the same text; prints the ratio (goal: at most
// 1.5) and each side's minor page faults per iteration. The decoder touches the
// converted copy of the text, the document and the records (about 9 MB here)
// where the bare parse touches its document alone: when the allocator hands
// freed memory back to the system after each iteration, taking it again costs
// page faults, which count as processor time (system time) and weigh more the
// busier the machine is.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <sys/resource.h>

#include "client/service/json_writer.h"
#include "client/service/order_list.h"

namespace {

using lanterna::JsonWriter;

std::string OrdersAnswer(int orders) {
  JsonWriter w;
  w.StartObject().Member("code", 200).Member("message", "成功").Key("data").StartArray();
  for (int i = 0; i < orders; ++i) {
    const std::string n = std::to_string(i);
    w.StartObject()
        .Member("id", 100000 + i)
        .Member("title", "星之旅人 豪华版 第" + n + "号")
        .Member("pay_at", "2026-11-02 20:14:09")
        .Member("type", i % 3)
        .Member("order_sn", "LT20261102" + n)
        .Member("status", 2)
        .Member("payby", i % 2 ? "alipay" : "wechat")
        .Member("price", 68.5f + static_cast<float>(i % 100))
        .Member("create_at", "2026-11-02 20:13:40")
        .Key("files")
        .StartArray();
    for (int f = 0; f < 2; ++f) {
      w.StartObject()
          .Member("file_type", f + 1)
          .Member("name", "本体 " + std::to_string(f))
          .Member("url", "https://files.example/lt/" + n + "/" + std::to_string(f) + ".zip")
          .Member("file", "game-" + n + ".zip")
          .Member("actCode", f ? "x7k2-" + n : std::string())
          .EndObject();
    }
    w.EndArray().EndObject();
  }
  w.EndArray()
      .Key("vip")
      .StartObject()
      .Member("status", 1)
      .Member("name", "年度会员")
      .Member("type", 3)
      .Member("dltotal", 12)
      .Member("total", 100)
      .Member("expire_at", "2027-11-02")
      .EndObject()
      .EndObject();
  return w.Take();
}

const std::string& Answer() {
  static const std::string text = OrdersAnswer(5000);
  return text;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Minor page faults per iteration, shown beside the times.
class FaultCounter {
 public:
  explicit FaultCounter(benchmark::State& state) : state_(state), start_(MinorFaults()) {}
  ~FaultCounter() {
    state_.counters["faults/iter"] = benchmark::Counter(static_cast<double>(MinorFaults() - start_),
                                                        benchmark::Counter::kAvgIterations);
  }

 private:
  benchmark::State& state_;
  long start_;
};

void BareDomParse(benchmark::State& state) {
  const std::string& text = Answer();
  const FaultCounter faults(state);
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(doc.IsObject());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BareDomParse)->Unit(benchmark::kMillisecond)->Repetitions(5);

void DecodeOrders(benchmark::State& state) {
  const std::string& text = Answer();
  const FaultCounter faults(state);
  for (auto _ : state) {
    lanterna::OrderList list;
    if (!lanterna::DecodeOrdersAnswer(text, list)) {
      state.SkipWithError("the orders answer does not decode");
      break;
    }
    benchmark::DoNotOptimize(list.data.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(DecodeOrders)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Keeps each run's processor time per iteration (the machine may be shared, so
// wall time says little) and page faults per iteration to print the medians at
// the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) {
        const std::string& name = run.run_name.function_name;
        times_[name].push_back(run.GetAdjustedCPUTime());
        const auto faults = run.counters.find("faults/iter");
        if (faults != run.counters.end())
          faults_[name].push_back(faults->second.value);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  double MedianTime(const std::string& name) { return Median(times_[name]); }
  double MedianFaults(const std::string& name) { return Median(faults_[name]); }

 private:
  static double Median(std::vector<double>& t) {
    if (t.empty())
      return 0;
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
  }

  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, std::vector<double>> faults_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double parse = reporter.MedianTime("BareDomParse");
  const double decode = reporter.MedianTime("DecodeOrders");
  if (parse > 0 && decode > 0) {
    std::printf(
        "5,000-order answer (%zu bytes): decode / bare DOM parse = %.2f (goal: at most 1.5); "
        "minor page faults per iteration: decode %.0f, bare parse %.0f\n",
        Answer().size(), decode / parse, reporter.MedianFaults("DecodeOrders"),
        reporter.MedianFaults("BareDomParse"));
  }
  benchmark::Shutdown();
  return 0;
}
