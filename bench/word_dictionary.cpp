// The word dictionary: a generated dictionary of 100,000 lines (groups of a head word and
// nine forms) loaded from its file into an empty words_add: read, parsed, stored in one
// transaction with the bar and the time left following the lines, as the import runs.
// Prints the peak memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "QtBenchMain.h"
#include "app/Db.h"
#include "app/ShellGlobals.h"
#include "builder/BuilderRun.h"
#include "builder/Reading.h"
#include "builder/WordDict.h"
#include "common/Cp1251.h"

using namespace tv;

namespace {

QByteArray dictionary(int lines) {
  static const char* const kinds[] = {" сущ ед муж им ", " сущ ед муж род ", " прл ед жен дат ", " гл ",
                                      " нар "};
  QString text;
  text.reserve(lines * 32);
  for (int i = 0; i < lines; ++i) {
    const QString word = QStringLiteral("слово") + QString::number(i / 10);
    if (i % 10 == 0)
      text += word + u'|' + QString::fromUtf8(kinds[i % 5]) + u'|' + QString::number(i % 97) + u'\n';
    else
      text += u' ' + word + QStringLiteral("а*") + QString::number(i % 10) + QStringLiteral(" |") +
              QString::fromUtf8(kinds[i % 5]) + u'|' + QString::number(i % 89) + u'\n';
  }
  return cp1251::encode(text);
}

void BM_LoadDictionary(benchmark::State& state) {
  const int n = int(state.range(0));
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("dict.txt"));
  {
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(dictionary(n));
  }
  qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
  shell().identity.str3_connect = dir.filePath(QStringLiteral("rusword.sqlite"));
  qint64 stored = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Db::closeAll(DbFile::Word);
    QFile::remove(shell().identity.str3_connect);
    state.ResumeTiming();
    QStringList lines;
    build::readAnsiLines(file, &lines, nullptr);
    const build::DictParse parsed = build::parseDictionary(lines);
    QString error;
    build::RunState run;
    if (!build::storeDictionary(Db::connection(DbFile::Word), parsed.rows, &error, &run, lines.size() - 1))
      state.SkipWithError("store");
    stored = parsed.rows.size();
  }
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  state.counters["rows"] = double(stored);
  state.counters["peak_MB"] = double(u.ru_maxrss) / 1024.0;
  Db::closeAll(DbFile::Word);
}
BENCHMARK(BM_LoadDictionary)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

TV_QT_CORE_BENCHMARK_MAIN()
