// A post's reply by hand on the requests tab: opening a 10,000 x 20 reply into the book
// grid ("Открыть ответ" after its dialog), and "Обработать ответ" over 1,000 rows against
// the stand-in service answering "Ok" at once, until the end step has run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "QtBenchMain.h"
#include "app/Db.h"
#include "app/FormMain.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "app/WorkstationIdentity.h"
#include "excel/Workbook.h"
#include "invoices/ClientGrid.h"
#include "requests/PostTemplates.h"
#include "requests/ReplyByHand.h"
#include "requests/RequestsGlobals.h"
#include "support/StandIn.h"

namespace {

// Drives the main window's own handlers over reply workbooks generated on disk. Env prepares the
// databases and a one-post list before a window is built; makeReply then writes the file that
// OpenPostFile loads into the grid. The processing case goes on to choose the post, give two
// columns their roles, click the work button and pump events until the run is over. Each case
// checks a row or request count, so a pass that did nothing is not reported as fast.
QString makeReply(const QString& path, int rows, int cols) {
  tv::excel::Workbook b = tv::excel::Workbook::create();
  QVector<QStringList> block;
  QStringList head{"№", "Код ТН ВЭД", "Наименование", "ИТС"};
  for (int c = 5; c <= cols; ++c) head << QStringLiteral("Поле %1").arg(c);
  block << head;
  // The heading counts towards rows: 1001 gives 1,000 data rows, numbered 1 to 1000.
  for (int r = 1; r < rows; ++r) {
    QStringList row{QString::number(r), QString::number(8400000000LL + r), QStringLiteral("Товар %1").arg(r),
                    "12,5"};
    for (int c = 5; c <= cols; ++c) row << QStringLiteral("з%1.%2").arg(r).arg(c);
    block << row;
  }
  b.activeSheet().setEnteredBlock(1, 1, block);
  b.saveAs(path);
  return path;
}

// Declared before the window in both cases and so destroyed after it: the connections close once
// the window is gone, and only then does dir remove the folder.
struct Env {
  QTemporaryDir dir;
  Env() {
    qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
    tv::buildDatabasePaths(tv::shell().identity, dir.path(), "/Brelmond");
    tv::lists().id_post_combo = QStringList{"7"};
    tv::lists().name_post_combo = QStringList{"Пост 7"};
  }
  ~Env() {
    for (tv::DbFile w : tv::Db::all) tv::Db::closeAll(w);
  }
};

void BM_OpenReply10000x20(benchmark::State& state) {
  Env env;
  const QString path = makeReply(env.dir.filePath("reply.xlsx"), 10000, 20);
  TFormMain w;
  for (auto _ : state) {
    tv::requests().file_open_for_post = path;
    w.OpenPostFile(path);
    // 10001 is the sheet's 10,000 rows, heading included, plus one more row in the grid.
    if (w.SGMainSvhModel->RowCount() != 10001) state.SkipWithError("the reply did not load");
  }
}
BENCHMARK(BM_OpenReply10000x20)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Process1000Rows(benchmark::State& state) {
  Env env;
  tv::test::StandIn s;
  s.useAsService();
  s.on("/log.php", "INS=I1", tv::test::StandInReply::text("Ok", "text/plain"));
  const QString path = makeReply(env.dir.filePath("reply.xlsx"), 1001, 4);
  TFormMain w;
  w.ShablonComboPost();
  for (auto _ : state) {
    state.PauseTiming();
    tv::requests().file_open_for_post = path;
    w.OpenPostFile(path);
    w.SBComboPost->setCurrentIndex(1);
    w.SBComboPostChange();
    // Page 0, detail 1 in column 2 (the code) and detail 9 in column 4 ("ИТС"), matching the
    // heading makeReply writes.
    tv::posttpl::setRole(tv::requests(), 0, 1, 2, QString());
    tv::posttpl::setRole(tv::requests(), 0, 9, 4, QString());
    s.clearRequests();
    state.ResumeTiming();
    w.ButtWorkClick();
    while (tv::replyhand::manualRunActive()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    state.PauseTiming();
    // Objects given to deleteLater can stay queued when processEvents is called outside a running
    // event loop; sending the event here frees them between passes, untimed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // One request per data row, counted for this pass alone because clearRequests ran before the
    // click.
    if (s.requestCount() != 1000) {
      state.SkipWithError(QStringLiteral("%1 rows sent").arg(s.requestCount()).toStdString().c_str());
      break;
    }
    state.ResumeTiming();
  }
  state.counters["rows_per_s"] = benchmark::Counter(1000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Process1000Rows)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

TV_QT_BENCHMARK_MAIN()
