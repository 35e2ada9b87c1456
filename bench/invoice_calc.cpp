// The invoice calculation side by side with openpyxl scripts doing the same workbook.
//
// A realistic invoice is generated (14 columns: №, article, description, brand, code,
// country, quantity, unit, net, gross, price, amount, currency, note; 300 distinct
// codes, six countries) and saved again by LibreOffice, so that it is read in the form
// Excel writes (texts in the shared-string table). Then, alternating, each side runs in
// a fresh process:
//   ours      this program with --ours: the client tab shown offscreen, "Открыть файл"
//             and "Обработка" to the saved working copy (client prices and agreed prices
//             of one post, the stand-in service answering at once);
//   lean      /usr/bin/python3: openpyxl loads the invoice, writes one computed column
//             (net × price) per row, no styles, and saves it: the yardstick;
//   styled    /usr/bin/python3: openpyxl reads every cell, writes 15 result columns with
//             a number format, thin borders and 8 formulas a row, and saves.
// Each child prints the time of its work (set-up, imports and library loading left
// out), the resident memory before the work (the idle process) and the peak (VmHWM of
// /proc/self/status) at the end. Medians over the runs give the time ratio and the
// working-memory ratio (peak minus idle) of ours against each script.
//
//   bench_invoice_calc [--rows N ...] [--pairs P] [--no-styled]
//                                                  default: 1000 10000 50000, 5 runs each
//   bench_invoice_calc --generate <path> <rows>    the invoice alone (shared strings)
//   bench_invoice_calc --ours <path>               our side alone, on that invoice
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/Db.h"
#include "app/FormMain.h"
#include "app/PostClientLists.h"
#include "app/ShellGlobals.h"
#include "app/WorkstationIdentity.h"
#include "common/Allocator.h"
#include "excel/Workbook.h"
#include "invoices/ExchangeRates.h"
#include "invoices/InvoiceGlobals.h"
#include "invoices/InvoiceOptions.h"
#include "support/StandIn.h"
#include "support/UiRecorder.h"
#include "support/WorkbookOracle.h"

namespace {

const char* const kCountries[] = {"Китай", "Германия", "Италия", "Турция", "Индия", "Вьетнам"};
const char* const kAlpha2[] = {"CN", "DE", "IT", "TR", "IN", "VN"};
const char* const kEnglish[] = {"CHINA", "GERMANY", "ITALY", "TURKEY", "INDIA", "VIET NAM"};
const char* const kDuties[] = {"5",
                               "10",
                               "0",
                               "7,5",
                               "12%",
                               "10%, но не менее 0,5 евро за 1 кг",
                               "0,3 евро за 1 кг",
                               "15% плюс 0,2 евро за 1 кг"};
constexpr int kCodes = 300;

QString codeOf(int i) {
  return QStringLiteral("84%1").arg(71000000 + i * 3137 % 9000000, 8, 10, QChar(u'0'));
}

double kb(const char* key, const char* file = "/proc/self/status") {
  QFile f(QString::fromLatin1(file));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(int(std::strlen(key))).trimmed().split(' ').first().toDouble();
  return 0;
}

// The invoice of `rows` data rows under a header row.
void generate(const QString& path, int rows) {
  tv::excel::Workbook b = tv::excel::Workbook::create();
  tv::excel::Worksheet& sh = b.activeSheet();
  const QStringList head{"№",      "Артикул", "Описание", "Бренд", "Код ТН ВЭД", "Страна", "Кол-во",
                         "Ед.изм", "Нетто",   "Брутто",   "Цена",  "Сумма",      "Валюта", "Примечание"};
  for (int c = 0; c < head.size(); ++c) sh.setText(1, c + 1, head[c]);
  for (int i = 0; i < rows; ++i) {
    const int r = i + 2;
    const double qty = 1 + i % 40, net = 0.5 + (i % 97) * 0.25, price = 1.5 + (i % 13) * 0.75;
    sh.setNumber(r, 1, i + 1);
    sh.setText(r, 2, QStringLiteral("ART-%1").arg(100000 + i * 7 % 50000));
    sh.setText(r, 3, QStringLiteral("Товар номер %1, болт стальной оцинкованный").arg(i % 700));
    sh.setText(r, 4, QStringLiteral("Бренд %1").arg(i % 40));
    sh.setText(r, 5, codeOf(i * 7 % kCodes));
    sh.setText(r, 6, QString::fromUtf8(kCountries[i % 6]));
    sh.setNumber(r, 7, qty);
    sh.setText(r, 8, QStringLiteral("шт"));
    sh.setNumber(r, 9, net);
    sh.setNumber(r, 10, net * 1.1);
    sh.setNumber(r, 11, price);
    sh.setNumber(r, 12, price * net);
    sh.setText(r, 13, QStringLiteral("USD"));
    sh.setText(r, 14, i % 5 ? QString() : QStringLiteral("образец"));
  }
  // Saved again by LibreOffice: texts go to the shared-string table, as Excel writes them.
  const QFileInfo target(path);
  QTemporaryDir work;
  const QString raw = work.filePath(target.fileName());
  b.saveAs(raw);
  QString log;
  const QString converted = tv::test::sofficeConvert(raw, QStringLiteral("xlsx"), work.filePath("lo"), &log);
  QFile::remove(path);
  if (converted.isEmpty() || !QFile::rename(converted, path))
    std::fprintf(stderr, "LibreOffice could not save the invoice again: %s\n", log.toLocal8Bit().constData());
}

// ---- ours -------------------------------------------------------------------------------

int runOurs(const QString& path, int argc, char** argv) {
  tv::limitAllocatorPools();  // as the program starts
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The bank's rate service is an outside peer: the run asks loopback, as the tests do.
  if (qEnvironmentVariableIsEmpty("TARVELIN_RATE_HOST")) qputenv("TARVELIN_RATE_HOST", "127.0.0.1");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  // the settings the options write stay in the run's own folder, not the user's Documents
  qputenv("TARVELIN_DATA_ROOT", QFile::encodeName(dir.path()));
  qputenv("TV_SCHEMA_DIR", QByteArray(TV_SOURCE_DIR "/schema"));
  tv::buildDatabasePaths(tv::shell().identity, dir.path(), "/Brelmond");
  tv::UiRecorder ui;
  tv::ScopedSeam<tv::UiSource> seam(&ui);
  tv::shell().identity.val_buk = QStringList{QStringLiteral("USD")};
  tv::valutaRates().usd_cur = 90;
  tv::valutaRates().eur_cur = 100;
  tv::valutaRates().sum_input = QStringLiteral("1,1");
  auto& l = tv::lists();
  l.id_post_combo = QStringList{QStringLiteral("P1")};
  l.name_post_combo = QStringList{QStringLiteral("Пост А")};
  l.email_post_combo = QStringList{QString()};
  {
    QSqlDatabase sett = tv::Db::connection(tv::DbFile::Sett);
    for (int i = 0; i < 6; ++i) {
      QSqlQuery q(sett);
      q.prepare("INSERT INTO CountryVed (NameCountry, EnglCountry, Alpha2, Alpha3) VALUES (?, ?, ?, ?)");
      q.addBindValue(QString::fromUtf8(kCountries[i]));
      q.addBindValue(QString::fromLatin1(kEnglish[i]));
      q.addBindValue(QString::fromLatin1(kAlpha2[i]));
      q.addBindValue(QString::fromLatin1(kAlpha2[i]) + u'X');
      q.exec();
    }
    QSqlDatabase base = tv::Db::connection(tv::DbFile::Base);
    base.transaction();
    for (int i = 0; i < kCodes; ++i) {
      QSqlQuery q(base);
      q.prepare("INSERT INTO codstnved (codtnved, infotnved, stavka, nds) VALUES (?, ?, ?, '20')");
      q.addBindValue(codeOf(i));
      q.addBindValue(QStringLiteral("товар %1").arg(i));
      q.addBindValue(QString::fromUtf8(kDuties[i % 8]));
      q.exec();
    }
    QSqlQuery(base).exec("INSERT INTO customsbor (SummaRub, Sbor) VALUES (1000000000, 775)");
    base.commit();
  }
  tv::test::StandIn s;
  s.useAsService();
  // The service's reply, built as its bytes in one buffer: the stand-in runs in this
  // process, and a real server's work would not show in the program's time and memory.
  s.on("/log.php", "FNSD2", [](const tv::test::StandInRequest& r) {
    static const QByteArray tail =
        "</RI><ID>1</ID><DLT>0</DLT><NT>x</NT><BRN>b</BRN><ITS>3,5</ITS><DB>01.02.2024</DB>"
        "<TW>Work</TW><NOTS></NOTS><br><RIEND>";
    const QString batch = r.field("FNSD2");
    QByteArray out;
    out.reserve(qsizetype(batch.count(u'|') + 1) * (tail.size() + 12));
    for (const QStringView rec : QStringView(batch).split(u'|', Qt::SkipEmptyParts)) {
      const qsizetype hash = rec.indexOf(u'#');
      out += "<RI>";
      out += (hash < 0 ? rec : rec.left(hash)).toUtf8();
      out += tail;
    }
    return tv::test::StandInReply::raw(out);
  });
  TFormMain w;
  w.BuildClientTab();
  w.resize(1250, 830);
  w.show();
  w.ComboBox2->addItems({QStringLiteral("Китай (CN)")});
  {
    const QSignalBlocker block(w.CLPost);
    w.CLPost->clear();
    auto* item = new QListWidgetItem(l.name_post_combo[0], w.CLPost);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  QCoreApplication::processEvents();
  const double idle = kb("VmRSS:");

  QElapsedTimer t;
  t.start();
  ui.enqueueOpenFile(path);
  w.OpenButtonClick();
  auto& g = tv::inv();
  g.col_tninfo = 3;
  g.col_brend = 4;
  g.col_tnved = 5;
  g.col_cou = 6;
  g.col_cnt = 7;
  g.col_ediz = 8;
  g.col_netto = 9;
  g.col_brutto = 10;
  g.col_its = 11;
  g.col_invoice = 12;
  w.ApplyProcessGate();
  const double openMs = double(t.nsecsElapsed()) / 1e6;
  // Ticking the options is the user's choice, not the work measured (each tick saves the
  // settings at once): the clock stands still meanwhile.
  auto setBox = [](QCheckBox* b, bool on) {
    b->setChecked(!on);
    b->setChecked(on);
  };
  setBox(w.CBClientCost, true);
  setBox(w.CheckEx, true);
  w.CLPost->setCurrentRow(0);  // a click on the post selects it as it ticks it
  w.CLPost->item(0)->setCheckState(Qt::Checked);
  setBox(w.CKBIts, true);
  t.restart();
  w.ProcessBut->click();
  const double ms = openMs + double(t.nsecsElapsed()) / 1e6;
  if (qEnvironmentVariableIsSet("TV_BENCH_PHASES")) std::fprintf(stderr, "open %.1f ms\n", openMs);
  if (ui.count("inform") > 0) {
    std::fprintf(stderr, "%s\n", ui.texts("inform").first().toLocal8Bit().constData());
    return 1;
  }
  std::printf("%.1f %.0f %.0f %s\n", ms, idle, kb("VmHWM:"), tv::inv().file_excel.toLocal8Bit().constData());
  std::fflush(stdout);
  w.CloseButtonClick();
  for (tv::DbFile f : tv::Db::all) tv::Db::closeAll(f);
  return 0;
}

// ---- openpyxl ---------------------------------------------------------------------------

// The yardstick: load, one computed column, save.
const char* const kOpenpyxlLean = R"PY(
import sys, time
import openpyxl
src, out = sys.argv[1], sys.argv[2]
def kb(key):
    return [int(l.split()[1]) for l in open("/proc/self/status") if l.startswith(key)][0]
idle = kb("VmRSS:")
t0 = time.perf_counter()
wb = openpyxl.load_workbook(src)
ws = wb.active
col = ws.max_column + 1
for r, row in enumerate(ws.iter_rows(min_row=2, max_col=col - 1, values_only=True), start=2):
    ws.cell(row=r, column=col, value=(row[8] or 0) * (row[10] or 0))
wb.save(out)
ms = (time.perf_counter() - t0) * 1000
print("%.1f %d %d" % (ms, idle, kb("VmHWM:")))
)PY";

const char* const kOpenpyxlStyled = R"PY(
import sys, time
import openpyxl
from openpyxl.styles import Border, Side
src, out = sys.argv[1], sys.argv[2]
def kb(key):
    return [int(l.split()[1]) for l in open("/proc/self/status") if l.startswith(key)][0]
idle = kb("VmRSS:")
t0 = time.perf_counter()
wb = openpyxl.load_workbook(src)
ws = wb.active
data = [list(r) for r in ws.iter_rows(min_row=1, max_row=ws.max_row, max_col=ws.max_column, values_only=True)]
thin = Side(style="thin"); border = Border(left=thin, right=thin, top=thin, bottom=thin)
last_col, last_row = ws.max_column, ws.max_row
L = openpyxl.utils.get_column_letter
c0 = [L(last_col + c) for c in range(1, 16)]
for r in range(2, last_row + 1):
    row = data[r - 1]
    net, price = row[8] or 0, row[10] or 0
    vals = [5, "=I%d*K%d" % (r, r), "=%s%d*%s%d/100" % (c0[1], r, c0[0], r), 20,
            "=(%s%d+%s%d)*%s%d/100" % (c0[1], r, c0[2], r, c0[3], r), "=%s%d+%s%d" % (c0[4], r, c0[2], r),
            3.5, "=I%d*%s%d" % (r, c0[6], r), "=%s%d*%s%d/100" % (c0[7], r, c0[0], r), 20,
            "=(%s%d+%s%d)*%s%d/100" % (c0[7], r, c0[8], r, c0[9], r), "=%s%d+%s%d" % (c0[10], r, c0[8], r),
            net * price, str(row[4]), "комментарий"]
    for c in range(15):
        cell = ws.cell(row=r, column=last_col + 1 + c, value=vals[c])
        cell.number_format = "0.0000"; cell.border = border
wb.save(out)
ms = (time.perf_counter() - t0) * 1000
print("%.1f %d %d" % (ms, idle, kb("VmHWM:")))
)PY";

// ---- the side-by-side run ---------------------------------------------------------------

struct Run {
  double ms = 0, idleKb = 0, peakKb = 0;
  bool ok = false;
  double workMb() const { return (peakKb - idleKb) / 1024.0; }
};

Run child(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(1800000);
  Run r;
  const QByteArray out = p.readAllStandardOutput();
  r.ok = p.exitCode() == 0 && std::sscanf(out.constData(), "%lf %lf %lf", &r.ms, &r.idleKb, &r.peakKb) == 3;
  if (!r.ok) std::fprintf(stderr, "child failed: %s\n", p.readAllStandardError().constData());
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--ours") == 0)
    return runOurs(QString::fromLocal8Bit(argv[2]), argc, argv);
  if (argc >= 4 && std::strcmp(argv[1], "--generate") == 0) {  // for profiling one side alone
    generate(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    return 0;
  }
  std::vector<int> sizes;
  int pairs = 5;
  bool styled = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--pairs") == 0 && i + 1 < argc)
      pairs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--no-styled") == 0)
      styled = false;
    else if (std::strcmp(argv[i], "--rows") == 0)
      while (i + 1 < argc && argv[i + 1][0] != '-') sizes.push_back(std::atoi(argv[++i]));
  }
  if (sizes.empty()) sizes = {1000, 10000, 50000};
  QTemporaryDir dir;
  std::printf("%8s %-8s %5s %10s %12s %8s %9s %12s %8s\n", "rows", "against", "runs", "ours ms",
              "openpyxl ms", "speed", "ours MB", "openpyxl MB", "memory");
  for (int rows : sizes) {
    const QString src = dir.filePath(QStringLiteral("invoice_%1.xlsx").arg(rows));
    generate(src, rows);
    std::vector<double> oms, omb, lms, lmb, sms, smb;
    for (int p = 0; p < pairs; ++p) {
      // a fresh copy for each of our runs: the working copy is made beside it
      const QString copy = dir.filePath(QStringLiteral("run_%1_%2.xlsx").arg(rows).arg(p));
      QFile::copy(src, copy);
      const Run o = child(QStringLiteral("/proc/self/exe"), {QStringLiteral("--ours"), copy});
      const Run l =
          child(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"), QString::fromUtf8(kOpenpyxlLean), src, dir.filePath("openpyxl.xlsx")});
      if (!o.ok || !l.ok) return 1;
      oms.push_back(o.ms);
      omb.push_back(o.workMb());
      lms.push_back(l.ms);
      lmb.push_back(l.workMb());
      if (styled) {
        const Run y = child(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromUtf8(kOpenpyxlStyled), src, dir.filePath("openpyxl.xlsx")});
        if (!y.ok) return 1;
        sms.push_back(y.ms);
        smb.push_back(y.workMb());
      }
    }
    const double om = median(oms), ob = median(omb);
    auto line = [&](const char* against, const std::vector<double>& ms, const std::vector<double>& mb) {
      const double pm = median(ms), pb = median(mb);
      std::printf("%8d %-8s %5d %10.1f %12.1f %7.2fx %9.1f %12.1f %8.2f\n", rows, against, pairs, om, pm,
                  pm / om, ob, pb, ob / pb);
    };
    line("lean", lms, lmb);
    if (styled) line("styled", sms, smb);
    std::fflush(stdout);
  }
  std::printf(
      "time: median of the work itself; memory: median of peak (VmHWM) minus the idle process (VmRSS)\n"
      "lean: openpyxl load + one computed column + save; styled: 15 styled result columns\n"
      "goal at 10000 rows against lean: speed >= 10x, memory <= 0.33\n");
  return 0;
}
