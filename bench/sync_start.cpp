// Time to a usable window: from the main window's creation step to the end of its first
// show, which runs the whole start-up synchronisation (and its fixed 1000 ms pause after
// the window closes), with the stand-in service answering every request at once. A warm
// start: the data folder complete, 50 client and 50 post templates on both sides.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTimer>

#include "app/FormInst.h"
#include "app/Shutdown.h"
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

long peakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void BM_WarmStart(benchmark::State& state) {
  double workerMs = 0;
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
    auto service = std::make_unique<tv::test::StandIn>();
    service->on("", "", tv::test::StandInReply::text(""));  // everything else: answered at once
    service->useAsService();
    QDir().mkpath(dir.path() + "/served");
    service->serveFolder("/tnved/", dir.path() + "/served");  // the download folder: nothing new
    QDir().mkpath(dir.path() + "/Brelmond/ExcelShablon");
    for (tv::DbFile f : tv::Db::all) tv::Db::ensureFile(f);
    seedTemplates(*service, dir.path() + "/Brelmond/ExcelShablon");
    QElapsedTimer worker;
    tv::sync().beforeStepForTests = [&](int step) {
      if (step == 0) worker.start();
    };
    auto* sync = new TFormSync;
    auto* inst = new TFormInst;
    tv::windows().FormSync = sync;
    tv::windows().FormInst = inst;
    state.ResumeTiming();
    {
      TFormMain w;
      tv::windows().FormMain = &w;
      w.FormCreate();
      service->useAsService();  // over the address the settings file gave
      tv::shell().settings.upd_url = service->baseUrl() + "/tnved/";
      w.show();
      QObject::connect(sync, &QDialog::finished, [&] { workerMs += worker.elapsed(); });
      tv::test::waitFor([&] { return w.startFinished(); }, 60000);
      state.PauseTiming();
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
  state.counters["worker_ms"] = benchmark::Counter(workerMs / double(state.iterations()));
  state.counters["peak_rss_kb"] = double(peakKb());
}
BENCHMARK(BM_WarmStart)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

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
