// Time to a usable window: from the main window's creation step to the end of its first
// show, which runs the whole start-up synchronisation (and its fixed 1000 ms pause after
// the window closes), with the stand-in service answering every request at once, over TLS,
// and keeping a client's connection open between its requests as a web server does.
//  - A warm start: the data folder complete, 50 client and 50 post templates on both sides.
//  - A first start: no data folder, the download folder serving the shipped databases (a
//    nomenclature of full size), which the start fetches and installs.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/FormInst.h"
#include "app/Shutdown.h"
#include "nomenclature/RateTable.h"
#include "support/WindowEnv.h"
#include "sync/FormSync.h"
#include "sync/SyncGlobals.h"

namespace {

struct Root : tv::DataRootSource {
  QString root;
  QString documentsFolder() const override { return root; }
};

void exec(const QString& sql, const QVariantList& values) {
  QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
  q.prepare(sql);
  for (const QVariant& v : values) q.addBindValue(v);
  q.exec();
}

// Local rows and the service's lists carrying the same ids and dates: nothing to fetch.
void seedTemplates(tv::test::StandIn& service, const QString& folder) {
  QString clients, posts;
  for (int i = 1; i <= 50; ++i) {
    const QString id = QString::number(1000 + i);
    exec("INSERT INTO ShablonsClient(ShablonNames,DateShablon,IdClients,IdGlobal) VALUES (?,?,?,?)",
         {"Клиент " + id, "2024-03-12 14:05:00", "10", id});
    exec("INSERT INTO ShablonsPost(IdPost,DateShablon,ShablonNames,FileExcel,IdGlobal) VALUES (?,?,?,?,?)",
         {"7", "2024-03-12 14:05:00", "Пост " + id, "exlpost" + id + ".xlsx", id});
    QFile f(folder + "/exlpost" + id + ".xlsx");
    if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(20000, 'x'));
    clients += "<ID>" + id + "</ID><SN>Клиент " + id + "</SN><DN>12.03.2024 14:05:00</DN><ICL>10</ICL><br>";
    posts += "<ID>" + id + "</ID><SN>Пост " + id +
             "</SN><DN>12.03.2024 14:05:00</DN><IPT>7</IPT><FL>exlpost" + id + ".xlsx." + id + "</FL><br>";
  }
  service.on("/log.php", "ZAPSHBCL", tv::test::StandInReply::text(clients));
  service.on("/log.php", "ZAPSHBPOST", tv::test::StandInReply::text(posts));
}

// The shipped databases as the download folder serves them, made once per program run:
// each from its schema, the nomenclature filled at full size (20,000 lines in 97 groups),
// with the edition note and the customs fee scale; the chat style sheet beside them.
constexpr int kShippedLines = 20000;

bool makeShipped(const QString& file, const QString& script, const std::function<void(QSqlDatabase&)>& fill) {
  bool ok = true;
  {
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_shipped"));
    d.setDatabaseName(file);
    ok = d.open();
    QFile f(QStringLiteral(TV_SOURCE_DIR "/schema/") + script);
    ok = ok && f.open(QIODevice::ReadOnly);
    d.transaction();
    for (const QString& st : tv::Db::splitScript(QString::fromUtf8(f.readAll()))) {
      QSqlQuery q(d);
      if (!q.exec(st)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(script), qPrintable(q.lastError().text()));
        ok = false;
      }
    }
    if (fill) fill(d);
    ok = d.commit() && ok;
    d.close();
  }
  QSqlDatabase::removeDatabase(QStringLiteral("bench_shipped"));
  return ok;
}

void fillNomenclature(QSqlDatabase& d) {
  static const char* const kWords[] = {
      "лошади", "ослы",      "мулы",     "живые",     "кофе",         "жареный",     "чай",    "зеленый",
      "мясо",   "крупного",  "рогатого", "скота",     "свежее",       "охлажденное", "прочие", "для",
      "убоя",   "племенные", "животные", "упаковках", "нетто-массой", "более",       "сыры",   "молоко"};
  QSqlQuery q(d);
  for (int r = 1; r <= 21; ++r) {
    q.prepare("INSERT INTO tnvedrazdel (Id, namerazdel, inforazdel, dateup) VALUES (?, ?, ?, '2024-05-01')");
    q.addBindValue(r);
    q.addBindValue(QStringLiteral("РАЗДЕЛ %1").arg(r));
    q.addBindValue(QStringLiteral("Раздел номенклатуры %1").arg(r));
    q.exec();
  }
  constexpr int kGroups = 97;
  for (int g = 1; g <= kGroups; ++g) {
    q.prepare(
        "INSERT INTO tnvedgroups (Id, namegroups, infogroups, textgroups, IdRazdel, dateup) "
        "VALUES (?, ?, ?, ?, ?, '2024-05-01')");
    q.addBindValue(g);
    q.addBindValue(QStringLiteral("ГРУППА %1").arg(g, 2, 10, QChar(u'0')));
    q.addBindValue(QStringLiteral("Товары группы %1").arg(g));
    q.addBindValue(QStringLiteral("Примечания к группе %1.\n").arg(g).repeated(8));
    q.addBindValue((g - 1) * 21 / kGroups + 1);
    q.exec();
  }
  q.exec("INSERT INTO InfoBase (DateUp, Info) VALUES ('2024-05-01', 'Единый таможенный тариф ЕАЭС')");
  for (int i = 1; i <= 12; ++i) {
    q.prepare("INSERT INTO customsbor (SummaRub, Sbor) VALUES (?, ?)");
    q.addBindValue(i * 200000.0);
    q.addBindValue(i * 1000.0);
    q.exec();
  }
  q.prepare(
      "INSERT INTO codstnved (Id, codtnved, infotnved, infotextall, infohtml, notes, edizm, stavka, "
      "stavka_work, "
      "date_begin, date_end, nds, IdGroup, parentid, notinn, dateup) "
      "VALUES (?, ?, ?, ?, ?, ?, 'кг', ?, ?, ?, ?, '20', ?, ?, ?, '2024-05-01 00:00:00')");
  const int perGroup = kShippedLines / kGroups + 1;
  int heading = 0;
  QString headingText;
  for (int i = 1; i <= kShippedLines; ++i) {
    const int group = (i - 1) / perGroup + 1;
    const int inGroup = (i - 1) % perGroup;
    const bool isHeading = inGroup % 20 == 0;
    QString code =
        QStringLiteral("%1%2").arg(group, 2, 10, QChar(u'0')).arg(inGroup / 20 + 1, 2, 10, QChar(u'0'));
    QString info;
    for (int k = 0; k < 8; ++k) info += QString::fromUtf8(kWords[(i * 7 + k * 5) % 24]) + u' ';
    if (isHeading) {
      heading = i;
      headingText = info;
    } else {
      code += QStringLiteral("%1").arg(inGroup % 20 * 1000, 6, 10, QChar(u'0'));
      info.prepend(QStringLiteral("- "));
    }
    const QString all = isHeading ? info : headingText + QStringLiteral("\r\n") + info;
    q.addBindValue(i);
    q.addBindValue(code);
    q.addBindValue(info);
    q.addBindValue(all);
    q.addBindValue(QStringLiteral("<p>") +
                   QString(all).replace(QStringLiteral("\r\n"), QStringLiteral("</p><p>")) +
                   QStringLiteral("</p>"));
    q.addBindValue(i % 50 == 0 ? QStringLiteral("Ставка применяется с учетом примечания к группе.")
                               : QString());
    q.addBindValue(QString::number(i % 4 * 5));
    const bool temporary = i % 10 == 0;
    q.addBindValue(temporary ? QStringLiteral("0") : QString());
    q.addBindValue(temporary ? QStringLiteral("01.01.2024") : QString());
    q.addBindValue(temporary ? QStringLiteral("31.12.2030") : QString());
    q.addBindValue(group);
    q.addBindValue(isHeading ? i : heading);
    q.addBindValue(isHeading ? 1 : 0);
    if (!q.exec()) std::fprintf(stderr, "codstnved: %s\n", qPrintable(q.lastError().text()));
  }
}

// The folder of shipped files; empty when it could not be made.
QString shippedFolder() {
  static QTemporaryDir dir;
  static const bool made = [] {
    const QString at = dir.path();
    bool ok = makeShipped(at + "/local_base.new", "local_base.sql", fillNomenclature);
    ok = makeShipped(at + "/local_sett.new", "local_sett.sql", {}) && ok;
    ok = makeShipped(at + "/poysn.new", "poysn.sql", {}) && ok;
    ok = makeShipped(at + "/local_mess.new", "local_mess.sql", {}) && ok;
    QFile css(at + "/webchat.css");
    ok = css.open(QIODevice::WriteOnly) &&
         css.write(QByteArray("body { font-family: sans-serif; }\n").repeated(40)) > 0 && ok;
    return ok;
  }();
  return made ? dir.path() : QString();
}

// The process's CPU time so far (every thread: the program's and the stand-in's), in ms.
double processCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

long peakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// What a start finds, made before the timing: the service (already answering every other
// request at once) and the Documents folder holding the data folder "/Brelmond". It
// returns the download folder to serve.
using Prepare = std::function<QString(tv::test::StandIn& service, const QString& documents)>;
// After the start, with the data folder as the start left it: an error text when the
// start did not do what the case is about.
using Check = std::function<QString(const QString& documents)>;

// One start per iteration, from the main window's creation to the end of its first show.
void runStart(benchmark::State& state, const Prepare& prepare, const Check& check) {
  double workerMs = 0;
  double cpuMs = 0;  // the process's CPU time while timed
  int failedRuns = 0;
  QString error;  // the first run that did not do what the case is about
  for (auto _ : state) {
    state.PauseTiming();
    tv::test::resetGlobals();
    QTemporaryDir dir;
    Root root;
    root.root = dir.path();
    tv::ScopedSeam<tv::DataRootSource> rootSeam(&root);
    tv::UiRecorder ui;
    tv::ScopedSeam<tv::UiSource> uiSeam(&ui);
    tv::buildDatabasePaths(tv::shell().identity, dir.path(), "/Brelmond");
    tv::sync().templateNewPauseMs = 0;
    // Over TLS: the download folder is only ever fetched over verified TLS.
    auto service = std::make_unique<tv::test::StandIn>(tv::test::StandIn::Scheme::Https,
                                                       tv::test::StandIn::Connections::Keep);
    // Every other request answered at once; the download folder's files are served below.
    for (const char* path : {"/log.php", "/logmess.php"})
      service->on(path, "", tv::test::StandInReply::text(""));
    service->useAsService();
    service->serveFolder("/tnved/", prepare(*service, dir.path()));
    QElapsedTimer worker;
    tv::sync().beforeStepForTests = [&](int step) {
      if (step == 0) worker.start();
    };
    auto* sync = new TFormSync;
    auto* inst = new TFormInst;
    tv::windows().FormSync = sync;
    tv::windows().FormInst = inst;
    state.ResumeTiming();
    const double cpuAtStart = processCpuMs();
    {
      TFormMain w;
      tv::windows().FormMain = &w;
      w.FormCreate();
      service->useAsService();  // over the address the settings file gave
      tv::shell().settings.upd_url = service->baseUrl() + "/tnved/";
      w.show();
      QObject::connect(sync, &QDialog::finished, [&] { workerMs += worker.elapsed(); });
      tv::test::waitFor([&] { return w.startFinished(); }, 60000);
      cpuMs += processCpuMs() - cpuAtStart;
      state.PauseTiming();
      if (tv::sync().syncerr != 0) ++failedRuns;
      if (check && error.isEmpty()) error = check(dir.path());
      w.close();
      tv::test::waitFor([] { return tv::runningWorkerCount() == 0; }, 5000);
      // Closing the main window ends the application's loops; a short run of the main
      // loop lets the next start's modal window run again.
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
      QCoreApplication::exec();
      tv::windows().FormMain = nullptr;
    }
    tv::windows().FormSync = nullptr;
    tv::windows().FormInst = nullptr;
    delete sync;
    delete inst;
    tv::sync().beforeStepForTests = nullptr;
    service.reset();
    for (tv::DbFile f : tv::Db::all) tv::Db::closeAll(f);
    tv::resetShutdownForTests();
    state.ResumeTiming();
  }
  if (!error.isEmpty()) state.SkipWithError(qPrintable(error));
  state.counters["worker_ms"] = benchmark::Counter(workerMs / double(state.iterations()));
  // every thread's CPU time during the start, the stand-in service's included
  state.counters["process_cpu_ms"] = benchmark::Counter(cpuMs / double(state.iterations()));
  state.counters["failed_runs"] = double(failedRuns);
  // The process's maximum so far: the first repetition's figure is that of one start; the
  // later ones also hold what the earlier starts' finished threads left in their
  // allocator arenas.
  state.counters["peak_rss_kb"] = double(peakKb());
}

void BM_WarmStart(benchmark::State& state) {
  runStart(state,
           [](tv::test::StandIn& service, const QString& documents) {
             const QString served = documents + "/served";  // the download folder: nothing new
             QDir().mkpath(served);
             QDir().mkpath(documents + "/Brelmond/ExcelShablon");
             for (tv::DbFile f : tv::Db::all) tv::Db::ensureFile(f);
             seedTemplates(service, documents + "/Brelmond/ExcelShablon");
             return served;
           },
           {});
}
BENCHMARK(BM_WarmStart)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

void BM_FirstStart(benchmark::State& state) {
  const QString shipped = shippedFolder();
  if (shipped.isEmpty()) {
    state.SkipWithError("the shipped databases could not be made");
    return;
  }
  runStart(
      state, [&](tv::test::StandIn&, const QString&) { return shipped; },
      [&](const QString& documents) -> QString {
        const QString data = documents + "/Brelmond";
        // only a first start makes the picture folder
        if (!QFileInfo(data + "/Img").isDir()) return "the start did not find an empty data folder";
        for (const char* name :
             {"local_base.new", "local_sett.new", "poysn.new", "local_mess.new", "webchat.css"})
          if (QFileInfo(data + "/Update/" + name).size() != QFileInfo(shipped + "/" + name).size())
            return QString("not downloaded: ") + name;
        if (QFileInfo(data + "/local_base.sqlite").size() < QFileInfo(shipped + "/local_base.new").size())
          return "the shipped nomenclature was not installed";
        QMutexLocker lock(&tv::rateTableMutex());
        if (tv::rateTable().kod_tnved.size() != kShippedLines) return "the rate table was not loaded";
        return QString();
      });
}
BENCHMARK(BM_FirstStart)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
