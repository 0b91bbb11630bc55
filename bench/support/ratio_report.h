// Keeps each benchmark run's time by name so that a program can print time ratios after its runs.
// A folder without a CMakeLists.txt, so bench/ does not take it for a benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench_support {

// The console report as usual, with every finished run's adjusted real time kept.
class RunTimes : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Time of the run called name; a run registered with options is called "name/iterations:8/...",
  // so such a name matches too. Nothing when no such run finished.
  std::optional<double> Time(const std::string& name) const {
    auto it = m_times.find(name);
    if (it == m_times.end()) {
      it = m_times.lower_bound(name + "/");
      if (it == m_times.end() || it->first.rfind(name + "/", 0) != 0) return std::nullopt;
    }
    return it->second;
  }

  // Time of run over time of base; nothing when either is missing or base took no time.
  std::optional<double> Ratio(const std::string& run, const std::string& base) const {
    const auto own = Time(run);
    const auto lib = Time(base);
    if (!own || !lib || *lib <= 0) return std::nullopt;
    return *own / *lib;
  }

 private:
  std::map<std::string, double> m_times;
};

// Runs the registered benchmarks as the command line asks, then hands the times to print.
inline int RunAndPrintRatios(int argc, char** argv, const std::function<void(const RunTimes&)>& print) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  print(times);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_support
