// Timing helpers shared by the benchmarks: processor time of this process
// (so that other work on a shared machine does not distort the ratios) and
// the median of a run's rounds.
#pragma once

#include <algorithm>
#include <ctime>
#include <vector>

namespace bench {

template <class F>
double ProcessorMs(F&& f) {
  const std::clock_t start = std::clock();
  f();
  return double(std::clock() - start) * 1000.0 / CLOCKS_PER_SEC;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace bench
