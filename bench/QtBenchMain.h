#pragma once
// The main function of a benchmark program whose code needs a Qt application object
// (widgets, the event loop), run on the offscreen platform so that no display is needed.
#include <benchmark/benchmark.h>

#include <QApplication>

#define TV_QT_BENCHMARK_MAIN()               \
  int main(int argc, char** argv) {          \
    qputenv("QT_QPA_PLATFORM", "offscreen"); \
    QApplication app(argc, argv);            \
    benchmark::Initialize(&argc, argv);      \
    benchmark::RunSpecifiedBenchmarks();     \
    benchmark::Shutdown();                   \
    return 0;                                \
  }
