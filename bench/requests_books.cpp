// The request books: filling a 20,000-row book grid of 20 columns as the invoice
// calculation does (stored row, then shown), and the country-form conversion of a
// 5,000-row book against the settings database.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "QtBenchMain.h"
#include "app/Db.h"
#include "app/ShellGlobals.h"
#include "app/WorkstationIdentity.h"
#include "invoices/ClientGrid.h"
#include "requests/RequestBooks.h"

namespace {

// Times two jobs on book 0, which lives in the globals tv::requests() and tv::requestBookRows()
// that both cases share. Each pass therefore starts from freshBook and appends the same rows,
// built from the index alone. The grid case times that reset along with the filling, while the
// conversion case keeps both outside its clock.
tv::RequestRowInput row(int i) {
  tv::RequestRowInput in;
  in.code = QString::number(8400000000LL + i);
  in.name = QStringLiteral("Товар %1").arg(i);
  in.hasCountry = true;
  in.country = i % 2 ? QStringLiteral("германия") : QStringLiteral("Китай");
  in.currency = QStringLiteral("EUR");
  in.its = QStringLiteral("12,5");
  return in;
}

void freshBook() {
  // Both globals are replaced before resetBook runs, because it sets up book 0 and a later
  // replacement would wipe that.
  tv::requests() = tv::RequestsGlobals{};
  tv::requestBookRows() = tv::RequestBookRows{};
  tv::requestbooks::resetBook(0, QStringLiteral("1"), QString());
}

void BM_FillBookGrid20000x20(benchmark::State& state) {
  for (auto _ : state) {
    freshBook();
    tv::ClientGridModel grid;
    // The grid starts with 5 rows, so any growth the 20,000 rows need is part of the measured
    // time.
    grid.setSize(20, 5);
    for (int i = 0; i < 20000; ++i) {
      const int r = tv::requestbooks::appendRequestRow(0, row(i));
      tv::requestbooks::showRequestRow(grid, 0, r);
    }
    tv::requestbooks::WriteGridSvhHead(grid, tv::requests(), 0);
    benchmark::DoNotOptimize(grid.cell(2, 20001));
  }
}
BENCHMARK(BM_FillBookGrid20000x20)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConvertCountries5000(benchmark::State& state) {
  QTemporaryDir dir;
  qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
  tv::buildDatabasePaths(tv::shell().identity, dir.path(), "/Brelmond");
  const QSqlDatabase db = tv::Db::connection(tv::DbFile::Sett);
  for (auto _ : state) {
    state.PauseTiming();
    freshBook();
    for (int i = 0; i < 5000; ++i) tv::requestbooks::appendRequestRow(0, row(i));
    state.ResumeTiming();
    tv::requestbooks::convertCountries(db, 0, 2);
  }
  // Closed while dir still exists, as QTemporaryDir removes its folder when the function ends.
  tv::Db::closeAll(tv::DbFile::Sett);
}
BENCHMARK(BM_ConvertCountries5000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

TV_QT_CORE_BENCHMARK_MAIN()
