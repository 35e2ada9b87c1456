// The nomenclature at full size: loading a generated nomenclature of 20,000 (and
// 100,000) lines into the rate table, reading the same lines for the tree, and word and
// code searches over the lines held in memory; one rate lookup at both sizes, which
// should cost the same per call.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

#include "QtBenchMain.h"
#include "app/Db.h"
#include "nomenclature/RateTable.h"
#include "nomenclature/TnvedStore.h"

namespace {

constexpr int kRows = 20000;
constexpr int kBigRows = 100000;

// The array must keep 24 entries, because makeDb takes its index modulo 24.
const char* const kWords[] = {"лошади", "ослы", "мулы", "живые", "кофе", "жареный", "чай", "зеленый", "мясо",
                              "крупного", "рогатого", "скота", "свежее", "охлажденное", "прочие", "для", "убоя",
                              "племенные", "животные", "упаковках", "нетто-массой", "более", "сыры", "молоко"};

// A generated nomenclature of `rows` lines, made once per size.
QSqlDatabase makeDb(int rows) {
  // Shared by both sizes and kept until the program ends, since the open connections go on using
  // the files in it. Being created inside the first call, it is destroyed after the static
  // connection which that call fills.
  static QTemporaryDir dir;
  {
    // The row count is part of the connection name, so both databases can stay open together;
    // adding a connection under a name in use would replace the earlier one.
    const QString name = QStringLiteral("bench_nomen_%1").arg(rows);
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    d.setDatabaseName(dir.filePath(name + QStringLiteral(".sqlite")));
    if (!d.open()) std::fprintf(stderr, "open: %s\n", qPrintable(d.lastError().text()));
    QFile f(QStringLiteral(TV_SOURCE_DIR "/schema/local_base.sql"));
    f.open(QIODevice::ReadOnly);
    // The schema is split first because the SQLite driver runs one statement per exec.
    for (const QString& s : tv::Db::splitScript(QString::fromUtf8(f.readAll()))) QSqlQuery(d).exec(s);
    // One section and one group are enough: every generated line has IdGroup 1, and that group
    // refers to section 1.
    QSqlQuery(d).exec(QStringLiteral("INSERT INTO tnvedrazdel (Id, inforazdel) VALUES (1, 'Раздел')"));
    QSqlQuery(d).exec(QStringLiteral("INSERT INTO tnvedgroups (Id, infogroups, IdRazdel) VALUES (1, 'Группа', 1)"));
    d.transaction();
    QSqlQuery q(d);
    q.prepare(QStringLiteral(
        "INSERT INTO codstnved (Id, codtnved, infotnved, infotextall, stavka, stavka_work, date_begin, date_end, "
        "nds, IdGroup, parentid, notinn, edizm) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '20', 1, ?, ?, 'кг')"));
    int heading = 0;
    for (int i = 1; i <= rows; ++i) {
      const bool isHeading = i % 20 == 1;
      if (isHeading) heading = i;
      QString code = QStringLiteral("%1").arg(1000 + i / 20, 4, 10, QChar(u'0'));
      if (!isHeading) code += QStringLiteral("%1").arg(i % 20 * 1000, 6, 10, QChar(u'0'));
      QString info;
      for (int k = 0; k < 6; ++k) info += QString::fromUtf8(kWords[(i * 7 + k * 5) % 24]) + u' ';
      if (!isHeading) info.prepend(QStringLiteral("-- "));
      q.addBindValue(i);
      q.addBindValue(code);
      q.addBindValue(info);
      q.addBindValue(isHeading ? QString() : info + QStringLiteral("\r\n") + info + QStringLiteral("\r\n"));
      q.addBindValue(QStringLiteral("5"));
      // Every tenth line carries a stavka_work of 0 with dates covering 2024, and the others leave
      // all three fields null. The fixed kToday, 1 June 2024, falls inside that period.
      q.addBindValue(i % 10 == 0 ? QStringLiteral("0") : QString());
      q.addBindValue(i % 10 == 0 ? QStringLiteral("01.01.2024") : QString());
      q.addBindValue(i % 10 == 0 ? QStringLiteral("31.12.2024") : QString());
      q.addBindValue(isHeading ? i : heading);
      q.addBindValue(isHeading ? 1 : 0);
      if (!q.exec()) std::fprintf(stderr, "insert: %s\n", qPrintable(q.lastError().text()));
    }
    d.commit();
    // Copies of a QSqlDatabase refer to the same connection, so returning and assigning it by
    // value does not open the file again.
    return d;
  }
}

// The small database is built on the first call whatever size is asked for; the big one is built
// only when first needed. Callers fetch the database before their timed loop, so generation is not
// measured. Any size other than kRows selects the big one.
QSqlDatabase& benchDb(int rows = kRows) {
  static QSqlDatabase small = makeDb(kRows);
  static QSqlDatabase big;
  if (rows == kRows) return small;
  if (!big.isValid()) big = makeDb(kBigRows);
  return big;
}

// A fixed date keeps the choice of dated rates the same on whatever day the benchmark runs.
const QDate kToday(2024, 6, 1);

void BM_LoadRateTable(benchmark::State& state) {
  QSqlDatabase db = benchDb(int(state.range(0)));
  for (auto _ : state) {
    tv::RateTable t;
    QString dateup, info, error;
    if (!tv::loadRateTable(db, kToday, t, &dateup, &info, &error)) state.SkipWithError(qPrintable(error));
    benchmark::DoNotOptimize(t.kod_tnved.size());
  }
  // Lines loaded per second can be compared between the two sizes: 5 iterations over 20,000 lines
  // count as 100,000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadRateTable)->Arg(kRows)->Arg(kBigRows)->Unit(benchmark::kMillisecond);

void BM_LoadTreeLines(benchmark::State& state) {
  QSqlDatabase db = benchDb();
  for (auto _ : state) {
    QVector<tv::TnvedRow> rows;
    QString error;
    if (!tv::loadTnvedRows(db, rows, &error)) state.SkipWithError(qPrintable(error));
    tv::TnvedStore store;
    // The rows are moved into the store, so the time covers reading and assigning but no extra
    // copy of the vector.
    store.assign(std::move(rows), kToday);
    benchmark::DoNotOptimize(store.size());
  }
}
BENCHMARK(BM_LoadTreeLines)->Unit(benchmark::kMillisecond);

tv::TnvedStore storeOf(int size) {
  QVector<tv::TnvedRow> rows;
  QString error;
  tv::loadTnvedRows(benchDb(size), rows, &error);
  tv::TnvedStore s;
  s.assign(std::move(rows), kToday);
  return s;
}

// Stores are kept between benchmarks, as in benchDb: the small one is filled on the first call,
// and the big one when its size is still 0. The returned reference stays valid because both are
// static.
const tv::TnvedStore& benchStore(int size = kRows) {
  static tv::TnvedStore small = storeOf(kRows);
  static tv::TnvedStore big;
  if (size == kRows) return small;
  if (big.size() == 0) big = storeOf(kBigRows);
  return big;
}

void BM_WordSearch(benchmark::State& state) {
  const tv::TnvedStore& store = benchStore(int(state.range(0)));
  size_t hits = 0;
  for (auto _ : state) {
    // The query is parsed inside the loop, so the time is that of a whole search from the typed
    // text to the hits.
    const tv::TnvedQuery q = tv::parseTnvedQuery(QStringLiteral("живые мясо для сыры"));
    hits = tv::findTnved(store, q).size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = double(hits);
}
BENCHMARK(BM_WordSearch)->Arg(kRows)->Arg(kBigRows)->Unit(benchmark::kMillisecond);

void BM_CodeSearch(benchmark::State& state) {
  const tv::TnvedStore& store = benchStore();
  size_t hits = 0;
  for (auto _ : state) {
    hits = tv::findTnved(store, tv::parseTnvedQuery(QStringLiteral("1100"))).size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = double(hits);
}
BENCHMARK(BM_CodeSearch)->Unit(benchmark::kMillisecond);

void BM_FindReadKod(benchmark::State& state) {
  tv::RateTable t;
  QString dateup, info, error;
  // The table is loaded once, ahead of the loop, so its cost stays out of the lookup time.
  tv::loadRateTable(benchDb(int(state.range(0))), kToday, t, &dateup, &info, &error);
  for (auto _ : state) benchmark::DoNotOptimize(tv::FindReadKod(t, QStringLiteral("1999 19 000 0")));
}
BENCHMARK(BM_FindReadKod)->Arg(kRows)->Arg(kBigRows)->Unit(benchmark::kMicrosecond);

}  // namespace

TV_QT_CORE_BENCHMARK_MAIN()
