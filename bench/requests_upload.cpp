// The mail upload of a post's reply, against the stand-in service answering "Ok" at once:
// 1,000 data rows (rows per second); 200 rows against a stand-in that takes 20 ms per
// request, over HTTP and HTTPS, keeping its connections or closing each after one
// request (requests per second and the connections the upload opened); and a reply
// whose used range reaches row 1,000,000 through one far-away cell beside a 100-row
// reply, each with the peak memory of its run and the lines it logged, which must stay
// near those of the 100 rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "QtBenchMain.h"
#include "app/Db.h"
#include "app/ShellGlobals.h"
#include "app/WorkstationIdentity.h"
#include "excel/Workbook.h"
#include "requests/ReplyUpload.h"
#include "support/StandIn.h"

namespace {

// The data folder with the databases, the stand-in service and a template of post 7.
struct UploadRig {
  QTemporaryDir dir;
  tv::test::StandIn s;
  explicit UploadRig(tv::test::StandIn::Scheme scheme = tv::test::StandIn::Scheme::Http,
                     tv::test::StandIn::Connections connections = tv::test::StandIn::Connections::CloseEach,
                     int delayMs = 0)
      : s(scheme, connections) {
    qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
    tv::buildDatabasePaths(tv::shell().identity, dir.path(), "/Brelmond");
    s.useAsService();
    s.on("/log.php", "INS=I1", tv::test::StandInReply::text("Ok", "text/plain").after(delayMs));
    QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
    q.exec("INSERT INTO ShablonsPost(IdPost,ShablonNames,FileExcel) VALUES ('7','Склад','exlpost1.xlsx')");
    const QString id = q.lastInsertId().toString();
    for (auto [code, col, text] : {std::tuple{1, 2, "Код"}, std::tuple{2, 3, "Наимен"},
                                   std::tuple{9, 4, "ИТС"}, std::tuple{5, 5, "Страна"}}) {
      q.prepare("INSERT INTO ShablonsCols(IdShablonPost,IdDetails,ValueDetails,TextDatail) VALUES (?,?,?,?)");
      q.addBindValue(id.toLongLong());
      q.addBindValue(code);
      q.addBindValue(col);
      q.addBindValue(QString::fromUtf8(text));
      q.exec();
    }
  }
  ~UploadRig() {
    for (tv::DbFile w : tv::Db::all) tv::Db::closeAll(w);
  }
  // A reply of `rows` data rows; with `farCell`, one more cell at Z1000000.
  QString reply(int rows, bool farCell) {
    const QString path = dir.filePath(QStringLiteral("reply%1%2.xlsx").arg(rows).arg(farCell ? "far" : ""));
    tv::excel::Workbook b = tv::excel::Workbook::create();
    QVector<QStringList> cells{{"№", "Код ТН ВЭД", "Наименование", "ИТС", "Страна"}};
    for (int r = 1; r <= rows; ++r)
      cells << QStringList{QString::number(r), QString::number(8400000000LL + r),
                           QStringLiteral("Товар %1").arg(r), "12,5", r % 2 ? "CN" : "Германия"};
    b.activeSheet().setEnteredBlock(1, 1, cells);
    if (farCell) b.activeSheet().setText(1000000, 26, "x");
    b.saveAs(path);
    return path;
  }
};

tv::reply::MailReplyContext upload(const QString& path, benchmark::State& state) {
  tv::reply::MailReplyContext ctx;
  ctx.idpost_global3 = "7";
  ctx.idpost_date3 = "2025-04-01 10:00:00";
  tv::reply::ReadOtvetPostAuto(ctx, path);
  if (!ctx.true_read_file3) state.SkipWithError(ctx.koments3.toStdString().c_str());
  return ctx;
}

// The peak resident memory (VmHWM, reset by writing 5 to clear_refs) and the resident
// memory (VmRSS) of the process, in megabytes.
void resetPeak() {
  QFile f("/proc/self/clear_refs");
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}
double statusMb(const QByteArray& key) {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return 0;
}

void BM_MailUpload1000Rows(benchmark::State& state) {
  UploadRig rig;
  const QString path = rig.reply(1000, false);
  for (auto _ : state) upload(path, state);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_MailUpload1000Rows)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// 200 rows, the stand-in taking 20 ms per request.
void uploadAtLatency(benchmark::State& state, tv::test::StandIn::Scheme scheme,
                     tv::test::StandIn::Connections connections) {
  constexpr int kRows = 200;
  UploadRig rig(scheme, connections, 20);
  const QString path = rig.reply(kRows, false);
  for (auto _ : state) {
    rig.s.clearRequests();
    upload(path, state);
  }
  QSet<int> ports;
  for (const tv::test::StandInRequest& r : rig.s.requests()) ports.insert(r.remotePort);
  state.counters["requests_per_s"] =
      benchmark::Counter(double(state.iterations()) * kRows, benchmark::Counter::kIsRate);
  state.counters["connections"] = double(ports.size());
}
void BM_MailUpload200RowsAt20msKeptHttp(benchmark::State& state) {
  uploadAtLatency(state, tv::test::StandIn::Scheme::Http, tv::test::StandIn::Connections::Keep);
}
void BM_MailUpload200RowsAt20msClosedHttp(benchmark::State& state) {
  uploadAtLatency(state, tv::test::StandIn::Scheme::Http, tv::test::StandIn::Connections::CloseEach);
}
void BM_MailUpload200RowsAt20msKeptHttps(benchmark::State& state) {
  uploadAtLatency(state, tv::test::StandIn::Scheme::Https, tv::test::StandIn::Connections::Keep);
}
void BM_MailUpload200RowsAt20msClosedHttps(benchmark::State& state) {
  uploadAtLatency(state, tv::test::StandIn::Scheme::Https, tv::test::StandIn::Connections::CloseEach);
}
BENCHMARK(BM_MailUpload200RowsAt20msKeptHttp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MailUpload200RowsAt20msClosedHttp)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MailUpload200RowsAt20msKeptHttps)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MailUpload200RowsAt20msClosedHttps)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The 100-row reply, alone and with the far-away cell: time, peak memory, log lines.
void uploadWithPeak(benchmark::State& state, bool farCell) {
  UploadRig rig;
  const QString path = rig.reply(100, farCell);
  double peak = 0, growth = 0;
  qsizetype lines = 0;
  for (auto _ : state) {
    resetPeak();
    const double before = statusMb("VmRSS:");
    const tv::reply::MailReplyContext ctx = upload(path, state);
    const double top = statusMb("VmHWM:");
    peak = std::max(peak, top);
    growth = std::max(growth, top - before);
    lines = ctx.LogAutoMail.size();
  }
  state.counters["peak_MB"] = peak;
  state.counters["growth_MB"] = growth;
  state.counters["log_lines"] = double(lines);
  state.counters["file_KB"] = double(QFileInfo(path).size()) / 1024.0;
}
void BM_MailUpload100Rows(benchmark::State& state) { uploadWithPeak(state, false); }
void BM_MailUpload100RowsFarCell(benchmark::State& state) { uploadWithPeak(state, true); }
BENCHMARK(BM_MailUpload100Rows)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_MailUpload100RowsFarCell)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

TV_QT_BENCHMARK_MAIN()
