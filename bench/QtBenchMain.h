#pragma once
// The main function of a benchmark program whose code needs a Qt application object:
// TV_QT_BENCHMARK_MAIN() for widgets and windows, run on the offscreen platform so that
// no display is needed; TV_QT_CORE_BENCHMARK_MAIN() for code that needs only Qt's core
// application (databases, threads, files).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>

#define TV_QT_BENCHMARK_MAIN()               \
  int main(int argc, char** argv) {          \
    qputenv("QT_QPA_PLATFORM", "offscreen"); \
    QApplication app(argc, argv);            \
    benchmark::Initialize(&argc, argv);      \
    benchmark::RunSpecifiedBenchmarks();     \
    benchmark::Shutdown();                   \
    return 0;                                \
  }

#define TV_QT_CORE_BENCHMARK_MAIN()      \
  int main(int argc, char** argv) {      \
    QCoreApplication app(argc, argv);    \
    benchmark::Initialize(&argc, argv);  \
    benchmark::RunSpecifiedBenchmarks(); \
    benchmark::Shutdown();               \
    return 0;                            \
  }
