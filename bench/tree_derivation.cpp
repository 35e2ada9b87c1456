// The tree and full-text derivation over a generated nomenclature of 13,000 ten-digit codes
// in document order (group rows, headings, level texts to depth 4, 6-, 8- and 10-digit
// codes; the counter "rows" gives them all): the walk, its writes in one transaction, and
// the log file. Reports the peak memory (VmHWM) as a counter.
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
#include "builder/BuilderRun.h"
#include "builder/FullText.h"

namespace {

constexpr int kCodes = 13000;

// The figure is the high-water mark of the process, so filling the database in makeDb() counts as
// well as the derivation. The kernel gives kB, hence the division; 0 means it could not be read.
double peakMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

// One folder for the database and the log, made at the first call. That call comes from makeDb(),
// while the static db is still being initialised, so at exit the db handle is destroyed before the
// folder is removed.
QTemporaryDir& dir() {
  static QTemporaryDir d;
  return d;
}

QSqlDatabase makeDb() {
  QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_tree"));
  d.setDatabaseName(dir().filePath(QStringLiteral("local_base.sqlite")));
  if (!d.open()) std::fprintf(stderr, "open: %s\n", qPrintable(d.lastError().text()));
  QFile f(QStringLiteral(TV_SOURCE_DIR "/schema/local_base.sql"));
  f.open(QIODevice::ReadOnly);
  // The SQLite driver runs one statement per exec(), so the schema script is split first.
  for (const QString& s : tv::Db::splitScript(QString::fromUtf8(f.readAll()))) QSqlQuery(d).exec(s);
  QSqlQuery(d).exec(QStringLiteral("INSERT INTO tnvedrazdel (Id, namerazdel) VALUES (1, 'РАЗДЕЛ I')"));
  // One transaction for all the inserts; otherwise SQLite would commit each row separately.
  d.transaction();
  QSqlQuery g(d), q(d);
  g.prepare(
      QStringLiteral("INSERT INTO tnvedgroups (Id, namegroups, infogroups, IdRazdel) VALUES (?, ?, ?, 1)"));
  q.prepare(QStringLiteral("INSERT INTO codstnved (codtnved, infotnved, IdGroup) VALUES (?, ?, ?)"));
  int rows = 0, codes = 0;
  // Values bind by position, so their order must match the column list in the prepare above. Only
  // ten-digit codes advance the counter that ends the loops below.
  auto add = [&](const QString& code, const QString& info, int group) {
    q.addBindValue(code);
    q.addBindValue(info);
    q.addBindValue(group);
    if (!q.exec()) std::fprintf(stderr, "insert: %s\n", qPrintable(q.lastError().text()));
    ++rows;
    if (code.size() == 10) ++codes;
  };
  // A full group holds 10 headings of 30 codes, so 43 groups give 12,900 and group 44 stops after
  // the last 100. With headings and level texts that makes 26,480 rows.
  for (int group = 1; codes < kCodes; ++group) {
    g.addBindValue(group);
    g.addBindValue(QStringLiteral("ГРУППА %1").arg(group, 2, 10, QLatin1Char('0')));
    g.addBindValue(QStringLiteral("Товары группы %1").arg(group));
    g.exec();
    add(QString(), QStringLiteral("Товары группы %1").arg(group), group);
    for (int h = 0; h < 10 && codes < kCodes; ++h) {
      const QString heading =
          QStringLiteral("%1%2").arg(group % 100, 2, 10, QLatin1Char('0')).arg(h, 2, 10, QLatin1Char('0'));
      add(heading, QStringLiteral("Товарная позиция %1, прочие изделия:").arg(heading), group);
      for (int s = 1; s <= 5 && codes < kCodes; ++s) {
        // Multiplying by 10 keeps each step two digits wide without padding: heading 0100 leads to
        // 010010, then 01001010, then the ten-digit 0100101010.
        const QString six = heading + QStringLiteral("%1").arg(s * 10);
        add(QString(), QStringLiteral("- изделия вида %1:").arg(s), group);
        add(six, QStringLiteral("-- субпозиция %1").arg(six), group);
        // Level texts have no code; their place between the coded rows and the number of dashes
        // carry the nesting, so the insert order matters.
        add(QString(), QStringLiteral("--- прочие:"), group);
        add(QString(), QStringLiteral("---- из металла:"), group);
        for (int e = 1; e <= 2 && codes < kCodes; ++e) {
          const QString eight = six + QStringLiteral("%1").arg(e * 10);
          add(eight, QStringLiteral("----- подсубпозиция %1").arg(eight), group);
          for (int t = 1; t <= 3 && codes < kCodes; ++t)
            add(eight + QStringLiteral("%1").arg(t * 10), QStringLiteral("------ код %1").arg(t), group);
        }
      }
    }
  }
  d.commit();
  return d;
}

void BM_TreeDerivation(benchmark::State& state) {
  // Built once, before the timed loop. Each later pass starts from the database as the pass before
  // left it, not from a fresh one.
  static QSqlDatabase db = makeDb();
  const QString logPath = tv::build::fullLogPath(dir().path(), QDate(2024, 3, 15));
  for (auto _ : state) {
    // A new state for each pass, so an error from one cannot show up in the next.
    tv::build::RunState run;
    if (!tv::build::writeFullStep(db, run, logPath)) state.SkipWithError(qPrintable(run.error()));
  }
  QSqlQuery count(db);
  count.exec(QStringLiteral("SELECT COUNT(*) FROM codstnved WHERE infotextall IS NOT NULL"));
  count.next();
  // This is the generator's target, while "rows" and "with_texts" are counted in the table after
  // the last pass.
  state.counters["codes"] = kCodes;
  QSqlQuery all(db);
  all.exec(QStringLiteral("SELECT COUNT(*) FROM codstnved"));
  all.next();
  state.counters["rows"] = all.value(0).toDouble();
  state.counters["with_texts"] = count.value(0).toDouble();
  state.counters["peak_MB"] = peakMb();
}
// A fixed count of five passes, instead of letting the library choose one by elapsed time.
BENCHMARK(BM_TreeDerivation)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

TV_QT_CORE_BENCHMARK_MAIN()
