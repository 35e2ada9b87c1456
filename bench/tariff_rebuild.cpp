// The rebuild from the exported tariff on the main window, as the button "test" runs it:
// generated files with 50 temporary rates and 20 anti-dumping boxes, and 13,000 codes in
// 96 groups with level texts; timed from the chosen files to "Парсинг завершен", with the
// derivation, the log in RichEdit4 and both log files. Reports the peak memory (VmHWM).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include "QtBenchMain.h"
#include "app/Db.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "app/WorkstationIdentity.h"
#include "builder/BuilderRunView.h"
#include "common/Seams.h"
#include "support/UiRecorder.h"

namespace {

// Returns the peak resident memory of the whole process in MB, so building the input files counts
// too. For "VmHWM: 204800 kB", mid(6) drops the label, the first word left after trimming is
// 204800, and dividing by 1024 gives 200. An unreadable file or a missing label gives 0.
double peakMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

void writeFile(const QString& path, const QString& text) {
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(text.toUtf8());
}

// The text goes in unescaped, so a caller must pass entities for angle brackets. An empty text
// still makes a cell.
QString cell(const QString& text) {
  return QStringLiteral("<td class=\"c\"><div class=\"x\">") + text + QStringLiteral("</div></td>");
}

QString notesFile() {
  QString s = QStringLiteral("<html><body>\n");
  for (int i = 1; i <= 50; ++i)
    s +=
        QStringLiteral(
            "<div class=\"f\"><a name=\"p%1\"></a>&lt;%1С&gt; Ставка ввозной таможенной пошлины в размере %1 "
            "% от таможенной стоимости применяется с 01.01.2024 по 31.12.2025 включительно.</div>\n")
            .arg(i);
  // The two numbers build distinct codes in the form tariffFile() writes: i = 13 gives "7203 02
  // 100 0", which also occurs there in group 72.
  for (int i = 0; i < 20; ++i)
    s += QStringLiteral(
             "<table><tr><td>\n<div>КонсультантПлюс: примечание.</div>\n<div>В отношении товаров 72%1 0%2 "
             "100 0 применяется антидемпинговая пошлина с 1 июля 2024 года по 30 июня 2026 г.</div>\n"
             "</td></tr></table>\n")
             .arg(i % 10, 2, 10, QLatin1Char('0'))
             .arg(i / 10 + 1);
  return s + QStringLiteral("</body></html>\n");
}

constexpr int kCodes = 13000;

QString tariffFile() {
  QString s = QStringLiteral("<html><body>\n");
  int codes = 0;
  for (int g = 1; g <= 96; ++g) {
    if (g % 5 == 1)
      s += QStringLiteral("<div class=\"s\"><a></a>РАЗДЕЛ %1</div>\n<div>Текст раздела %1</div>\n").arg(g);
    s += QStringLiteral(
             "<div class=\"g\"><a></a>ГРУППА %1</div>\n<div>ТОВАРЫ ГРУППЫ %1</div>\n<div>Примечание:</div>\n"
             "<div>1. В данную группу включаются товары.</div>\n<table>\n")
             .arg(g, 2, 10, QLatin1Char('0'));
    s += cell(QStringLiteral("Код ТН ВЭД")) + cell(QStringLiteral("Наименование")) +
         cell(QStringLiteral("Ед.")) + cell(QStringLiteral("Ставка")) + u'\n';
    // Shares the codes still to be written among the groups left, this one included. Group 1 gets
    // 13000 / 96 = 135; headings of 16 codes start while h * 16 is below that, so it takes 9
    // headings and 144 codes. Recomputing the share in each group evens out such overshoot, and
    // group 96, with divisor 1, takes all that remain.
    const int perGroup = (kCodes - codes) / (97 - g);
    for (int h = 0; codes < kCodes && h * 16 < perGroup; ++h) {
      const QString heading =
          QStringLiteral("%1%2").arg(g, 2, 10, QLatin1Char('0')).arg(h, 2, 10, QLatin1Char('0'));
      s += cell(heading) + cell(QStringLiteral("Товарная позиция ") + heading + u':') + cell({}) + cell({}) +
           u'\n';
      for (int k = 0; k < 4; ++k) {
        s += cell(QStringLiteral("- вид %1:").arg(k)) + cell({}) + cell({}) + u'\n';
        // For group 1, heading 0 and k = 0 this is "010001", shown as "0100 01"; the first code
        // under it is then "0100 01 100 0".
        const QString six = heading + QStringLiteral("%1").arg(k + 1, 2, 10, QLatin1Char('0'));
        s += cell(six.left(4) + u' ' + six.mid(4)) + cell(QStringLiteral("-- подвид")) + cell({}) + cell({}) +
             u'\n';
        // The second condition ends the table at exactly kCodes, even in the middle of a heading.
        for (int c = 0; c < 4 && codes < kCodes; ++c, ++codes) {
          // Codes 0, 300 and so on up to 12900, 44 in all, carry a mark after the rate, written
          // like the marks in notesFile().
          const QString duty =
              codes % 300 == 0 ? QStringLiteral("5 &lt;%1С&gt;").arg(codes % 50 + 1) : QStringLiteral("5");
          s += cell(six.left(4) + u' ' + six.mid(4) + QStringLiteral(" %1 0").arg(c * 100 + 100)) +
               cell(QStringLiteral("--- код %1").arg(codes)) + cell(QStringLiteral("кг")) + cell(duty) +
               u'\n';
        }
      }
    }
    s += QStringLiteral("</table>\n");
  }
  return s + QStringLiteral("</body></html>\n");
}

// The order of the locals matters: they are destroyed in reverse, so the form goes first, then the
// seam that holds the address of ui, then ui, and the temporary folder last. Generating the files
// and building the form happen before the timed loop.
void BM_TariffRebuild(benchmark::State& state) {
  QTemporaryDir dir;
  qputenv("TARVELIN_DATA_ROOT", dir.path().toLocal8Bit());
  qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
  tv::buildDatabasePaths(tv::shell().identity, dir.path(), QStringLiteral("/Brelmond"));
  tv::UiRecorder ui;
  tv::ScopedSeam<tv::UiSource> seam(&ui);
  const QString notes = dir.filePath(QStringLiteral("notes.htm")),
                tariff = dir.filePath(QStringLiteral("tariff.htm"));
  writeFile(notes, notesFile());
  writeFile(tariff, tariffFile());
  TFormMain w;
  tv::windows().FormMain = &w;
  for (auto _ : state) {
    ui.clear();
    // Both choices must be queued before the click, the notes ahead of the tariff.
    ui.enqueueOpenFile(notes);
    ui.enqueueOpenFile(tariff);
    w.Button1->click();
    // The click can return while the builder is still at work, so a nested loop keeps events
    // flowing and a 1 ms timer asks whether it is done. If it has already finished, the first tick
    // ends the wait. The polling delay is part of the measured time.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (!w.builderRun->busy()) loop.quit();
    });
    poll.start(1);
    loop.exec();
    // The end of busy() does not tell success from failure, so the closing message decides;
    // without it, the recorded messages become the error text.
    if (!ui.texts("inform").contains(QStringLiteral("Парсинг завершен")))
      state.SkipWithError(qPrintable(ui.texts("inform").join(u'\n')));
  }
  QSqlQuery q(tv::Db::connection(tv::DbFile::Base));
  // SQLite comparisons yield 0 or 1, so each SUM counts matching rows: rates that end in a space
  // and an asterisk, and rows with a stavka_work.
  q.exec(
      QStringLiteral("SELECT COUNT(*), SUM(stavka LIKE '% *'), SUM(stavka_work IS NOT NULL) FROM codstnved"));
  q.next();
  state.counters["rows"] = q.value(0).toDouble();
  state.counters["anti_dumping"] = q.value(1).toDouble();
  state.counters["temporary"] = q.value(2).toDouble();
  state.counters["log_lines"] = w.RichEdit4->document()->blockCount();
  state.counters["peak_MB"] = peakMb();
  // The form is a local, so the global pointer must not outlive it.
  tv::windows().FormMain = nullptr;
}
BENCHMARK(BM_TariffRebuild)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

TV_QT_BENCHMARK_MAIN()
