// Keeps each benchmark run's times by name so that a program can print time ratios after its runs:
// the median over the repetitions, which run interleaved with the other benchmarks.
// A folder without a CMakeLists.txt, so bench/ does not take it for a benchmark.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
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
        m_times[run.benchmark_name()].push_back(run.GetAdjustedCPUTime());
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
    std::vector<double> times = it->second;
    if (times.empty()) return std::nullopt;
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
    return times[times.size() / 2];
  }

  // Time of run over time of base; nothing when either is missing or base took no time.
  std::optional<double> Ratio(const std::string& run, const std::string& base) const {
    const auto own = Time(run);
    const auto lib = Time(base);
    if (!own || !lib || *lib <= 0) return std::nullopt;
    return *own / *lib;
  }

 private:
  std::map<std::string, std::vector<double>> m_times;
};

// Runs the registered benchmarks as the command line asks, then hands the times to print.
inline int RunAndPrintRatios(int argc, char** argv, const std::function<void(const RunTimes&)>& print) {
  // Unless the command line says otherwise: seven repetitions, interleaved at random, so that a
  // busy machine weighs on the program and its reference alike.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=7";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  const auto given = [&](const char* prefix) {
    return std::any_of(args.begin() + 1, args.end(), [&](const char* a) { return std::string(a).rfind(prefix, 0) == 0; });
  };
  if (!given("--benchmark_repetitions")) args.push_back(repetitions.data());
  if (!given("--benchmark_enable_random_interleaving")) args.push_back(interleave.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  argc = count;
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  print(times);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench_support
