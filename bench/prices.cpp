// The agreed-price search with a reply of 10,000 records from the stand-in service:
// from the click of "Найти" to the status "Показано записей: 10000" with every row in
// the grid. Reports the peak memory (VmHWM) as a counter.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "QtBenchMain.h"
#include "app/FormMain.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "nomenclature/RateTable.h"
#include "prices/ItsGrid.h"
#include "support/StandIn.h"
#include "support/UiRecorder.h"

namespace {

constexpr int kRecords = 10000;

// The kernel gives the figure in kB, so 204800 becomes 200. The result is 0 if the status file
// cannot be opened or has no such line.
double peakMemoryMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

void BM_ItsSearch10000(benchmark::State& state) {
  QTemporaryDir dir;
  qputenv("TARVELIN_DATA_ROOT", dir.path().toLocal8Bit());
  tv::UiRecorder ui;
  // The recorder is declared before the seam, so it outlives the seam that holds its address.
  tv::ScopedSeam<tv::UiSource> seam(&ui);
  auto& id = tv::shell().identity;
  // These lists are parallel: one index names one entry in each. The replies' CNR value 2 is thus
  // the entry Китай, CN, and the post id p2 below is Минск.
  id.cntr_id = {"0", "1", "2"};
  id.cntr_nmru = {"", "Казахстан", "Китай"};
  id.cntr_buk2 = {"", "KZ", "CN"};
  id.val_id = {"5", "7"};
  id.val_buk = {"RUB", "USD"};
  auto& l = tv::lists();
  l.id_post_data = l.id_post_combo = {"p1", "p2"};
  l.name_post_data = l.name_post_combo = {"Брест", "Минск"};
  tv::RateTable& t = tv::rateTable();
  // The rate table holds 2,000 codes while the records cycle through 3,000, so 7,000 of the 10,000
  // records have a code in the table and 3,000 do not. All four lists grow together to keep their
  // indexes aligned.
  for (int i = 0; i < 2000; ++i) {
    t.kod_tnved << QString::number(8400000000LL + i * 1000);
    t.stavka_tnved << QStringLiteral("5%");
    t.info_tnved << QString();
    t.nds_tnved << QStringLiteral("20");
  }
  QString reply;
  for (int i = 0; i < kRecords; ++i)
    reply += QStringLiteral(
                 "<TN>%1</TN><NT>Товар номер %2 для проверки переноса длинного наименования</NT>"
                 "<ITS>%3</ITS><DBG>15-03-2024</DBG><DBE>заметка</DBE><IZM>кг</IZM><IPS>p2</IPS>"
                 "<CNR>2</CNR><VAL>7</AC><ID>%2</ID><PRS>0</PRS><MRB>Acme</MRB><ING>группа</ING>"
                 "<DLT>%4</DLT><FCT>Завод</FCT><TMW>%5</TMW><NOTS>ком</NOTS><br>")
                 .arg(QString::number(8400000000LL + (i % 3000) * 1000), QString::number(i),
                      QString::number(i * 3), i % 7 == 0 ? "1" : "0", i % 5 == 0 ? "Over" : "");
  tv::test::StandIn s;
  s.useAsService();
  s.on("/log.php", "", tv::test::StandInReply::text(reply));
  TFormMain w;
  tv::windows().FormMain = &w;
  w.resize(1400, 800);
  w.show();
  w.MainPage->setCurrentWidget(w.TabSheet8);
  const QString done = QStringLiteral("Показано записей: ") + QString::number(kRecords);
  for (auto _ : state) {
    // Each search ends with the same status text. Without this clear, the second iteration would
    // find the old text on its first poll and stop at once.
    w.PanelInfo->clear();
    w.EditFnIts->setText(QStringLiteral("84"));
    w.SPFindIts->click();
    // The window's own event loop runs until the status line says the search is done.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (w.PanelInfo->text() == done) loop.quit();
    });
    // The status is checked about every millisecond, which limits how much waiting the polling
    // adds to the measured time.
    poll.start(1);
    loop.exec();
  }
  // One row is taken off the model's count, so 10,001 rows are reported as 10,000 records.
  state.counters["rows"] = w.SgItsModel->rowCount() - 1;
  state.counters["peak_MB"] = peakMemoryMb();
  // The window is a local object, so the global pointer is cleared before it is destroyed on
  // return.
  tv::windows().FormMain = nullptr;
}
BENCHMARK(BM_ItsSearch10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

TV_QT_BENCHMARK_MAIN()
