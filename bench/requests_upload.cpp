// The mail upload of a post's reply: 1,000 data rows, one reply record each, against the
// stand-in service answering "Ok" at once. Prints rows per second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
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

void BM_MailUpload1000Rows(benchmark::State& state) {
  QTemporaryDir dir;
  qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
  tv::buildDatabasePaths(tv::shell().identity, dir.path(), "/Brelmond");
  tv::test::StandIn s;
  s.useAsService();
  s.on("/log.php", "INS=I1", tv::test::StandInReply::text("Ok", "text/plain"));
  {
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
  const QString path = dir.filePath("reply.xlsx");
  {
    tv::excel::Workbook b = tv::excel::Workbook::create();
    QVector<QStringList> rows{{"№", "Код ТН ВЭД", "Наименование", "ИТС", "Страна"}};
    for (int r = 1; r <= 1000; ++r)
      rows << QStringList{QString::number(r), QString::number(8400000000LL + r),
                          QStringLiteral("Товар %1").arg(r), "12,5", r % 2 ? "CN" : "Германия"};
    b.activeSheet().setEnteredBlock(1, 1, rows);
    b.saveAs(path);
  }
  for (auto _ : state) {
    tv::reply::MailReplyContext ctx;
    ctx.idpost_global3 = "7";
    ctx.idpost_date3 = "2025-04-01 10:00:00";
    tv::reply::ReadOtvetPostAuto(ctx, path);
    if (!ctx.true_read_file3) state.SkipWithError(ctx.koments3.toStdString().c_str());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  for (tv::DbFile w : tv::Db::all) tv::Db::closeAll(w);
}
BENCHMARK(BM_MailUpload1000Rows)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

TV_QT_BENCHMARK_MAIN()
