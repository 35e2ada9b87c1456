// The invoice calculation of a generated 10,000-row invoice on the client tab, from
// "Обработка" to the saved working copy, with agreed prices for one post from the
// stand-in service answering at once. Reports the peak memory (VmHWM) as a counter.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "app/Db.h"
#include "app/FormMain.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "app/WorkstationIdentity.h"
#include "excel/Workbook.h"
#include "invoices/ExchangeRates.h"
#include "invoices/InvoiceGlobals.h"
#include "invoices/InvoiceOptions.h"
#include "support/StandIn.h"
#include "support/UiRecorder.h"

namespace {

constexpr int kRows = 10000;

double peakMemoryMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

void BM_InvoiceCalc10000(benchmark::State& state) {
  QTemporaryDir dir;
  qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
  tv::buildDatabasePaths(tv::shell().identity, dir.path(), "/Brelmond");
  tv::UiRecorder ui;
  tv::ScopedSeam<tv::UiSource> seam(&ui);
  tv::shell().identity.val_buk = QStringList{QStringLiteral("USD")};
  tv::valutaRates().usd_cur = 90;
  auto& l = tv::lists();
  l.id_post_combo = QStringList{QStringLiteral("P1")};
  l.name_post_combo = QStringList{QStringLiteral("Пост А")};
  l.email_post_combo = QStringList{QString()};
  {
    QSqlQuery(tv::Db::connection(tv::DbFile::Sett))
        .exec("INSERT INTO CountryVed (NameCountry, EnglCountry, Alpha2, Alpha3) VALUES ('Китай','CHINA','CN','CHN')");
    QSqlDatabase base = tv::Db::connection(tv::DbFile::Base);
    QSqlQuery(base).exec("INSERT INTO codstnved (codtnved, infotnved, stavka, nds) VALUES ('8471300000','м','5','20')");
    QSqlQuery(base).exec("INSERT INTO codstnved (codtnved, infotnved, stavka, nds) VALUES ('8501100000','д','10','20')");
    QSqlQuery(base).exec("INSERT INTO customsbor (SummaRub, Sbor) VALUES (1000000000, 775)");
  }
  tv::test::StandIn s;
  s.useAsService();
  s.on("/log.php", "FNSD2", [](const tv::test::StandInRequest& r) {
    QString out;
    for (const QString& rec : r.field("FNSD2").split(u'|', Qt::SkipEmptyParts))
      out += "<RI>" + rec.section(u'#', 0, 0) +
             "</RI><ID>1</ID><DLT>0</DLT><NT>x</NT><BRN>b</BRN><ITS>3,5</ITS><DB>01.02.2024</DB>"
             "<TW>Work</TW><NOTS></NOTS><br><RIEND>";
    return tv::test::StandInReply::text(out);
  });
  const QString path = dir.filePath(QStringLiteral("Большой.xlsx"));
  {
    tv::excel::Workbook b = tv::excel::Workbook::create();
    tv::excel::Worksheet& sh = b.activeSheet();
    const QStringList head{"Код", "Страна", "Нетто", "Цена", "Наименование"};
    for (int c = 0; c < head.size(); ++c) sh.setEntered(1, c + 1, head[c]);
    for (int r = 2; r <= kRows + 1; ++r) {
      sh.setEntered(r, 1, r % 2 ? QStringLiteral("8471300000") : QStringLiteral("8501100000"));
      sh.setEntered(r, 2, QStringLiteral("Китай"));
      sh.setEntered(r, 3, QString::number(1 + r % 7));
      sh.setEntered(r, 4, QString::number(2 + r % 5));
      sh.setEntered(r, 5, QStringLiteral("Товар ") + QString::number(r));
    }
    b.saveAs(path);
  }
  TFormMain w;
  w.BuildClientTab();
  w.ComboBox2->addItems({QStringLiteral("Китай (CN)")});
  {
    const QSignalBlocker block(w.CLPost);
    w.CLPost->clear();
    auto* item = new QListWidgetItem(l.name_post_combo[0], w.CLPost);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  ui.enqueueOpenFile(path);
  w.OpenButtonClick();
  auto& g = tv::inv();
  g.col_tnved = 1;
  g.col_cou = 2;
  g.col_netto = 3;
  g.col_its = 4;
  g.col_tninfo = 5;
  w.ApplyProcessGate();
  auto setBox = [](QCheckBox* b, bool on) {
    b->setChecked(!on);
    b->setChecked(on);
  };
  setBox(w.CBClientCost, true);
  setBox(w.CheckEx, true);
  w.CLPost->item(0)->setCheckState(Qt::Checked);
  setBox(w.CKBIts, true);
  for (auto _ : state) {
    w.ProcessBut->click();
    if (ui.count("inform") > 0) {
      state.SkipWithError(ui.texts("inform").first().toStdString().c_str());
      break;
    }
  }
  state.counters["rows"] = kRows;
  state.counters["peak_MB"] = peakMemoryMb();
  state.counters["requests"] = s.requestCount();
  w.CloseButtonClick();
  for (tv::DbFile f : tv::Db::all) tv::Db::closeAll(f);
}
BENCHMARK(BM_InvoiceCalc10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
