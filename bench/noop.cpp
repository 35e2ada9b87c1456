#include <benchmark/benchmark.h>

// Baseline: the cost of the benchmark loop itself.
static void BM_Noop(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(0);
}
BENCHMARK(BM_Noop);
BENCHMARK_MAIN();
