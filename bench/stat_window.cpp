// A result window of the statistics search with 5,000 records: from the arrival of the
// scrambled reply (unscrambled, split, turned into rows) to the window shown with all
// rows and row heights; then one filter click (one post unchecked) and back to "Все".
// Reports the peak memory (VmHWM) as a counter.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QListWidget>

#include "QtBenchMain.h"
#include "analysis/AnalysisGlobals.h"
#include "analysis/FormStat.h"
#include "analysis/StatSearch.h"
#include "common/FieldScrambler.h"
#include "common/ScramblerConfig.h"

namespace {

// Feeds a generated reply of this many records through the statistics search. generatedReply
// scrambles the text, readReply turns it back into records, and openResult shows them in a window.
// Scrambling and reading need the same configuration, so each case puts one in scope first and
// skips itself when the file cannot be read. The fill case times reading and showing; the filter
// case prepares one window untimed and times only the clicks.
constexpr int kRecords = 5000;

double peakMemoryMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

QString generatedReply() {
  QString plain = QStringLiteral("<RESP>1</RESP><HED2>HTTP/1.1 200 OK</HED2><CNTDEK>123456</CNTDEK>");
  for (int i = 0; i < kRecords; ++i) {
    // 40 different posts, 10110010 to 10110049, with 125 records each, which gives the filter list
    // its entries.
    const QString post = QStringLiteral("101100") + QString::number(10 + i % 40);
    // Two of three descriptions are long and the rest a single word, so row heights have to
    // differ.
    const QString description =
        i % 3 ? QStringLiteral("Молоко сгущённое цельное с сахаром в жестяных банках, партия ") +
                    QString::number(i)
              : QStringLiteral("Сыр");
    plain += QStringLiteral("<DTN>05.03.2024</DTN><NUMB>") + post + QStringLiteral("/050324/") +
             QString::number(i) + QStringLiteral("</NUMB><TNV>0401201100</TNV><INF>") + description +
             QStringLiteral(
                 "</INF><BRN>BRAND</BRN><FAC>Завод</FAC><CNR>DE</CNR><ITS>1.5</ITS><PLT>2.25</PLT>"
                 "<BRT>10.5</BRT><VES>100.5</VES><CAE>3</CAE><AEZ>шт</AEZ><KTS>") +
             QString::number(i % 10) + QStringLiteral("</KTS><br>");
  }
  return tv::WriteCodeOpenKey16(plain);
}

void BM_StatWindowFill5000(benchmark::State& state) {
  tv::ScramblerConfig cfg;
  // The reader returns an error text; an empty one means the configuration was loaded.
  if (!tv::readScramblerConfigFile(TV_SOURCE_DIR "/config/scramblers.conf", cfg).isEmpty()) {
    state.SkipWithError("no scrambler configuration");
    return;
  }
  tv::ScopedScramblerConfig scope(cfg);
  const QString reply = generatedReply();
  tv::stat::SearchParams p;
  p.text_analiz_sql = QStringLiteral("0401");
  p.text_analiz_base = QStringLiteral("RUS");
  p.text_analiz_allperiod = QStringLiteral("True");
  for (auto _ : state) {
    const tv::stat::Reply r = tv::stat::readReply(reply, false, QString());
    TFormStat* w = TFormStat::openResult(p, r.records, r.cntdek);
    // Lets the pending show, layout and paint events run inside the timed part.
    QApplication::processEvents();
    benchmark::DoNotOptimize(w);
    state.PauseTiming();
    // Deletes the window w points to, so w must not be used after this; untimed, it also keeps
    // windows from piling up.
    TFormStat::deleteResultWindows();
    state.ResumeTiming();
  }
  state.counters["records"] = kRecords;
  state.counters["peak_MB"] = peakMemoryMb();
}
BENCHMARK(BM_StatWindowFill5000)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StatWindowFilter5000(benchmark::State& state) {
  tv::ScramblerConfig cfg;
  if (!tv::readScramblerConfigFile(TV_SOURCE_DIR "/config/scramblers.conf", cfg).isEmpty()) {
    state.SkipWithError("no scrambler configuration");
    return;
  }
  tv::ScopedScramblerConfig scope(cfg);
  const tv::stat::Reply r = tv::stat::readReply(generatedReply(), false, QString());
  tv::stat::SearchParams p;
  p.text_analiz_allperiod = QStringLiteral("True");
  TFormStat* w = TFormStat::openResult(p, r.records, r.cntdek);
  QApplication::processEvents();
  for (auto _ : state) {
    // one post checked (all others hidden), then "Все" again: two filter passes
    w->CheckListBox1->setCurrentRow(1);
    // Qt signals no change when an item is set to the state it already has, so repeated passes
    // rely on the window clearing this box when "Все" is checked.
    w->CheckListBox1->item(1)->setCheckState(Qt::Checked);
    QApplication::processEvents();
    w->CheckListBox1->setCurrentRow(0);
    w->CheckListBox1->item(0)->setCheckState(Qt::Checked);
    QApplication::processEvents();
  }
  state.counters["clicks_per_iteration"] = 2;
  // The peak belongs to the whole process and never falls, so it includes whatever ran earlier in
  // the same program run.
  state.counters["peak_MB"] = peakMemoryMb();
  TFormStat::deleteResultWindows();
}
BENCHMARK(BM_StatWindowFilter5000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

TV_QT_BENCHMARK_MAIN()
