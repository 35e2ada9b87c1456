// The client grid's paste planner on a pasted block of N lines of four tab-separated
// cells (a spreadsheet's copied rows): the time per line stays the same as N grows.
#include <benchmark/benchmark.h>

#include <QString>

#include "invoices/ClientGridEdit.h"

namespace {

QString block(int lines) {
  QString text;
  text.reserve(qsizetype(lines) * 40);
  for (int i = 0; i < lines; ++i) text += QStringLiteral("8471300000\tНасос %1\t12,5\t3\n").arg(i);
  return text;
}

void BM_PastePlan(benchmark::State& state) {
  const int lines = int(state.range(0));
  const QString text = block(lines);
  for (auto _ : state) {
    tv::gridedit::PastePlan plan = tv::gridedit::planPaste(text, 1, 1, 5, 2);
    benchmark::DoNotOptimize(plan.cells.data());
  }
  state.SetComplexityN(lines);
  state.counters["lines/s"] =
      benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PastePlan)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
