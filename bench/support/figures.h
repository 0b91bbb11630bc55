// The one table bench/run prints at the end: every benchmark program adds its figures as rows, each
// with the goal it is held to. A folder without a CMakeLists.txt, so bench/ does not take it for a
// benchmark.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace bench_support {

// One row: what was measured, the figure, its unit and the goal beside it ("<= 2", "<= 48").
// Printed at once, and appended to the table file bench/run names in BENCH_TABLE (tab-separated).
// A figure that could not be measured is NaN and shows as "failed".
inline void Figure(const std::string& what, double value, const std::string& unit, const std::string& goal) {
  char text[64];
  if (std::isnan(value)) {
    std::snprintf(text, sizeof text, "failed");
  } else {
    std::snprintf(text, sizeof text, "%.2f", value);
  }
  std::printf("%-52s %10s %-8s goal %s\n", what.c_str(), text, unit.c_str(), goal.c_str());
  std::fflush(stdout);
  const char* table = std::getenv("BENCH_TABLE");
  if (table == nullptr || *table == '\0') return;
  if (FILE* f = std::fopen(table, "a")) {
    std::fprintf(f, "%s\t%s\t%s\t%s\n", what.c_str(), text, unit.c_str(), goal.c_str());
    std::fclose(f);
  }
}

}  // namespace bench_support
