// "Обработка" on the client tab from the opened book to the saved working copy: the
// cached formula values against LibreOffice's own recalculation, the status and the
// opening of the result, a second launch during a run, a failure in the middle of a run,
// and a legacy .xls book.
#include <QFileInfo>
#include <QProgressBar>
#include <QRegularExpression>

#include "invoice_e2e_env.h"
#include "support/WorkbookOracle.h"

using namespace tv;
using namespace tv::test;

namespace {

class InvoiceRunE2E : public InvoiceE2E {};

const QRegularExpression kFinished(
    QStringLiteral("^Обработка завершена! Начало:\\d{1,2}:\\d\\d:\\d\\d Конец:\\d{1,2}:\\d\\d:\\d\\d "
                   "Время обработки:\\d{1,2}:\\d\\d:\\d\\d$"));

// Every formula of the first sheet: its cached value against the CSV that LibreOffice
// produced after recomputing the file. Prints "<formulas> <mismatches...>".
const char* kCompare = R"(
import sys, csv, openpyxl
f = openpyxl.load_workbook(sys.argv[1]).active
v = openpyxl.load_workbook(sys.argv[1], data_only=True).active
rows = list(csv.reader(open(sys.argv[2], encoding='utf-8')))
n = 0
bad = []
for line in f.iter_rows():
    for c in line:
        if isinstance(c.value, str) and c.value.startswith('='):
            n += 1
            cached = v.cell(c.row, c.column).value
            lo = rows[c.row - 1][c.column - 1]
            if cached is None or abs(float(cached) - float(lo)) > 1e-9:
                bad.append('%s%d:%s:%s:%s' % (c.column_letter, c.row, c.value, cached, lo))
print(n, ' '.join(bad))
)";

}  // namespace

TEST_F(InvoiceRunE2E, CachedValuesAgreeWithLibreOfficeAndTheTabComesBack) {
  const QString path = writeInvoice(QStringLiteral("Счет.xlsx"));
  const QByteArray original = fileHash(path);
  open(path);
  setBox(w.CBClientCost, true);
  setBox(w.CheckEx, true);
  w.ProcessBut->click();

  EXPECT_EQ(ui.count("inform"), 0) << ui.texts("inform").join("|").toStdString();
  EXPECT_TRUE(kFinished.match(w.PanelInfo->text()).hasMatch()) << w.PanelInfo->text().toStdString();
  EXPECT_EQ(ui.count("openFile"), 0);  // "Не открывать Excel"
  EXPECT_EQ(fileHash(path), original);
  const QString work = dir.filePath(QStringLiteral("Счет_tmp.xlsx"));
  EXPECT_EQ(inv().file_excel, work);
  // the launch state of an opened book again
  EXPECT_TRUE(w.ProcessBut->isEnabled());
  EXPECT_TRUE(w.CloseButton->isEnabled());
  EXPECT_FALSE(w.OpenButton->isEnabled());
  EXPECT_FALSE(w.NewButton->isEnabled());
  EXPECT_TRUE(w.ClientGridEditable());
  EXPECT_FALSE(invoiceOptions().running);
  EXPECT_EQ(inv().inl_client, 3);

  const int kom = column(QStringLiteral("Коментарий+"));
  ASSERT_GT(kom, 0);
  EXPECT_TRUE(grid(kom, 4).contains(QStringLiteral("пошлина не найдена")));

  {
    excel::Workbook out = excel::Workbook::open(work);
    excel::Worksheet& sh = out.activeSheet();
    EXPECT_EQ(sh.text(2, 6), QStringLiteral("Пошлина ставка+"));
    // row 3: 10 × 2 = 20, duty 5 % = 1, VAT 20 % of 21 = 4.2
    EXPECT_EQ(sh.formula(3, 7), QStringLiteral("=C3*D3"));
    EXPECT_DOUBLE_EQ(sh.value(3, 7).toDouble(), 20);
    EXPECT_DOUBLE_EQ(sh.value(3, 10).toDouble(), 4.2);
    EXPECT_DOUBLE_EQ(sh.value(3, 11).toDouble(), 5.2);
  }
  if (!haveOpenpyxl() || !haveSoffice()) GTEST_SKIP() << "openpyxl or LibreOffice is not installed";
  const QString lo = dir.filePath(QStringLiteral("lo"));
  const QString csvText = sofficeCsv(work, lo);
  ASSERT_FALSE(csvText.isEmpty());
  const QString csvPath = dir.filePath(QStringLiteral("recalc.csv"));
  {
    QFile f(csvPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(csvText.toUtf8());
  }
  const OracleRun r = runPython(QString::fromUtf8(kCompare), {work, csvPath});
  ASSERT_TRUE(r.ok()) << r.err.toStdString();
  const QStringList parts = r.out.trimmed().split(u' ');
  EXPECT_GE(parts.value(0).toInt(), 12);  // cost, duty, VAT and total of the rows with a duty
  EXPECT_EQ(parts.size(), 1) << r.out.toStdString();
}

// The book as read at open serves the calculation only while the file still holds what
// was read: a book changed on disk in between is calculated as it is now, twice in a row.
TEST_F(InvoiceRunE2E, ABookChangedOnDiskAfterTheOpenIsCalculatedAsItIsNow) {
  const QString path = writeInvoice(QStringLiteral("Счет.xlsx"));
  open(path);
  {
    excel::Workbook b = excel::Workbook::open(path);
    b.activeSheet().setText(1, 1, QStringLiteral("Инвойс 8"));  // a cell the run leaves as it is
    b.save();
  }
  const QByteArray changed = fileHash(path);
  setBox(w.CBClientCost, true);
  setBox(w.CheckEx, true);
  const QString work = dir.filePath(QStringLiteral("Счет_tmp.xlsx"));
  for (int run = 0; run < 2; ++run) {
    w.ProcessBut->click();
    EXPECT_EQ(ui.count("inform"), 0) << ui.texts("inform").join("|").toStdString();
    excel::Workbook out = excel::Workbook::open(work);
    EXPECT_EQ(out.activeSheet().text(1, 1), QStringLiteral("Инвойс 8")) << "run " << run;
    EXPECT_DOUBLE_EQ(out.activeSheet().value(3, 7).toDouble(), 20) << "run " << run;  // 10 × 2
    EXPECT_EQ(fileHash(path), changed);
  }
}

TEST_F(InvoiceRunE2E, ASecondLaunchDuringTheRunDoesNothing) {
  open(writeInvoice(QStringLiteral("Счет.xlsx")));
  setBox(w.CBClientCost, true);
  setBox(w.CheckEx, true);
  QVector<int> probed;
  bool lockedSeen = false;
  invoice::setRowProbeForTests([&](int row) {
    probed << row;
    if (row != 4) return;
    lockedSeen = !w.ProcessBut->isEnabled() && !w.CloseButton->isEnabled() && !w.ClientGridEditable();
    w.WMHotKey(8);  // Ctrl+Shift+Enter
    w.ProcessButClick();
    w.ProcessBut->click();
  });
  w.ProcessBut->click();
  EXPECT_TRUE(lockedSeen);
  EXPECT_EQ(probed, (QVector<int>{1, 2, 3, 4, 5, 6, 7}));  // one pass, no nested run
  EXPECT_TRUE(kFinished.match(w.PanelInfo->text()).hasMatch()) << w.PanelInfo->text().toStdString();
  // the shortcut after the run starts it again
  probed.clear();
  w.WMHotKey(8);
  EXPECT_EQ(probed.size(), 7);
}

// The bar moves while the rows are written and is painted with the window's events: it
// is never left unable to paint, and it ends at the last row.
TEST_F(InvoiceRunE2E, TheProgressBarMovesAndStaysPaintable) {
  open(writeInvoice(QStringLiteral("Счет.xlsx")));
  setBox(w.CBClientCost, true);
  setBox(w.CheckEx, true);
  bool paintable = true;
  int atSecondRow = -1;
  invoice::setRowProbeForTests([&](int row) {
    paintable = paintable && w.ProgressBar1->updatesEnabled();
    if (row == 2) atSecondRow = w.ProgressBar1->value();
  });
  w.ProcessBut->click();
  invoice::setRowProbeForTests(nullptr);
  EXPECT_TRUE(kFinished.match(w.PanelInfo->text()).hasMatch()) << w.PanelInfo->text().toStdString();
  EXPECT_TRUE(paintable);
  EXPECT_GT(atSecondRow, 0);
  EXPECT_TRUE(w.ProgressBar1->updatesEnabled());
  EXPECT_EQ(w.ProgressBar1->value(), w.ProgressBar1->maximum());
}

TEST_F(InvoiceRunE2E, AFailureInTheMiddleLeavesTheBookAndTheTabUsable) {
  const QString path = writeInvoice(QStringLiteral("Счет.xlsx"));
  const QByteArray original = fileHash(path);
  open(path);
  setBox(w.CBClientCost, true);
  invoice::setRowProbeForTests([](int row) {
    if (row == 5) throw std::runtime_error("сбой на строке 5");
  });
  w.ProcessBut->click();
  ASSERT_EQ(ui.count("inform"), 1);
  EXPECT_TRUE(ui.texts("inform").first().contains(QStringLiteral("сбой на строке 5")));
  EXPECT_EQ(ui.count("openFile"), 0);
  EXPECT_EQ(fileHash(path), original);
  // the working copy holds no half-written result
  EXPECT_EQ(fileHash(dir.filePath(QStringLiteral("Счет_tmp.xlsx"))), original);
  EXPECT_TRUE(w.ProcessBut->isEnabled());
  EXPECT_TRUE(w.CloseButton->isEnabled());
  EXPECT_FALSE(w.OpenButton->isEnabled());
  EXPECT_FALSE(w.NewButton->isEnabled());
  EXPECT_TRUE(w.ClientGridEditable());
  EXPECT_FALSE(w.ProgressBar1->isVisible());
  EXPECT_FALSE(invoiceOptions().running);
  EXPECT_EQ(inv().inl_client, 3);

  // and the next run goes through
  invoice::setRowProbeForTests(nullptr);
  setBox(w.CheckEx, true);
  w.ProcessBut->click();
  EXPECT_TRUE(kFinished.match(w.PanelInfo->text()).hasMatch()) << w.PanelInfo->text().toStdString();
  excel::Workbook out = excel::Workbook::open(dir.filePath(QStringLiteral("Счет_tmp.xlsx")));
  EXPECT_DOUBLE_EQ(out.activeSheet().value(5, 7).toDouble(), 20);  // 4 × 5
}

TEST_F(InvoiceRunE2E, TheResultIsOpenedAndBothFormatsReopenWithTheirValues) {
  if (!haveOpenpyxl() || !haveSoffice()) GTEST_SKIP() << "openpyxl or LibreOffice is not installed";
  struct Case {
    const char* ext;
  };
  for (const Case c : {Case{"xlsx"}, Case{"xls"}}) {
    SCOPED_TRACE(c.ext);
    const QString ext = QString::fromLatin1(c.ext);
    QString path = writeInvoice(QStringLiteral("Книга.xlsx"));
    if (ext == u"xls") {
      const QString legacy = dir.filePath(QStringLiteral("legacy"));
      path = sofficeConvert(path, QStringLiteral("xls:MS Excel 97"), legacy);
      ASSERT_FALSE(path.isEmpty());
    }
    ui.clear();
    open(path);
    setBox(w.CBClientCost, true);
    setBox(w.CheckEx, false);
    w.ProcessBut->click();
    ASSERT_EQ(ui.count("inform"), 0) << ui.texts("inform").join("|").toStdString();
    const QString work = QFileInfo(path).absolutePath() + QStringLiteral("/Книга_tmp.") + ext;
    EXPECT_EQ(ui.texts("openFile"), QStringList{work});
    // LibreOffice reads the saved copy: the headers and the computed values
    const QString csv = sofficeCsv(work, dir.filePath(QStringLiteral("csv_") + ext));
    const QStringList lines = csv.split(u'\n');
    ASSERT_GE(lines.size(), 7) << csv.toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Пошлина ставка+"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("8471300000,Китай,10,2,Ноутбук,5,20,1,20,4.2,5.2")))
        << lines[2].toStdString();
    w.CloseButtonClick();
  }
}

// With no program to open the result, the status line says so and names the file.
TEST_F(InvoiceRunE2E, AResultThatCannotBeOpenedIsReported) {
  open(writeInvoice(QStringLiteral("Счет.xlsx")));
  setBox(w.CBClientCost, true);
  setBox(w.CheckEx, false);
  ui.openResult = false;
  w.ProcessBut->click();
  const QString work = dir.filePath(QStringLiteral("Счет_tmp.xlsx"));
  EXPECT_EQ(ui.texts("openFile"), QStringList{work});
  EXPECT_EQ(w.PanelInfo->text(), QStringLiteral("Не удалось открыть файл: ") + work);
}

// Without the day's exchange rates or the nomenclature's duty rates a run would write
// duty 0 and the pair rate 1 as if they were results: the launch asks first, a "Нет"
// leaves the book alone, a "Да" runs and the status line names what was missing.
TEST_F(InvoiceRunE2E, ALaunchWithoutRatesAsksAndTheStatusNamesWhatWasMissing) {
  const QString path = writeInvoice(QStringLiteral("Счет.xlsx"));
  open(path);
  const QString work = dir.filePath(QStringLiteral("Счет_tmp.xlsx"));

  struct Case {
    bool dropRates, dropDuties;
    QStringList named;
  };
  const QString kRates = QStringLiteral("курсы валют на сегодня");
  const QString kDuties = QStringLiteral("ставки пошлин");
  for (const Case& c : {Case{true, false, {kRates}}, Case{false, true, {kDuties}}, Case{true, true, {kRates, kDuties}}}) {
    SCOPED_TRACE(c.named.join(",").toStdString());
    valutaRates().usd_cur = 90;
    valutaRates().eur_cur = 100;
    if (c.dropRates) valutaRates().usd_cur = valutaRates().eur_cur = 0;
    if (c.dropDuties) {
      ASSERT_TRUE(QSqlQuery(Db::connection(DbFile::Base)).exec("DELETE FROM codstnved"));
    }
    ui.clear();
    QFile::remove(work);
    ui.enqueueAnswer(UiNo);
    w.ProcessBut->click();
    ASSERT_EQ(ui.count("ask"), 1);
    for (const QString& n : c.named) EXPECT_TRUE(ui.texts("ask")[0].contains(n)) << ui.texts("ask")[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(w.ProcessBut->isEnabled());

    ui.enqueueAnswer(UiYes);
    w.ProcessBut->click();
    EXPECT_TRUE(QFileInfo::exists(work));
    const QString status = w.PanelInfo->text();
    EXPECT_TRUE(status.contains(QStringLiteral("Расчет без данных"))) << status.toStdString();
    for (const QString& n : c.named) EXPECT_TRUE(status.contains(n)) << status.toStdString();
    if (!c.dropRates) {
      EXPECT_FALSE(status.contains(kRates));
    }
  }

  // with both back nothing is asked and the status says nothing of them
  valutaRates().usd_cur = 90;
  valutaRates().eur_cur = 100;
  ASSERT_TRUE(QSqlQuery(Db::connection(DbFile::Base))
                  .exec("INSERT INTO codstnved (codtnved, infotnved, stavka, stavka_work, date_begin, date_end, nds) "
                        "VALUES ('8471300000','машины','5','','','','20')"));
  ui.clear();
  w.ProcessBut->click();
  EXPECT_EQ(ui.count("ask"), 0);
  EXPECT_FALSE(w.PanelInfo->text().contains(QStringLiteral("Расчет без данных")));
}

// A row without a duty leaves "Пошлина ставка+" without content, so the row's duty
// formula reads 0 there (an empty text cell would make it #VALUE! in Excel).
TEST_F(InvoiceRunE2E, ARowWithoutADutyLeavesTheDutyCellEmptyForItsFormulas) {
  const QString path = writeInvoice(QStringLiteral("Счет.xlsx"));
  open(path);
  setBox(w.CBClientCost, true);
  w.ProcessBut->click();
  const QString work = dir.filePath(QStringLiteral("Счет_tmp.xlsx"));
  ASSERT_TRUE(QFileInfo::exists(work));
  const int kom = column(QStringLiteral("Коментарий+"));
  int noDutyRow = 0;
  for (int r = 3; r <= 7 && !noDutyRow; ++r)
    if (grid(kom, r).contains(QStringLiteral("пошлина не найдена"))) noDutyRow = r;
  ASSERT_GT(noDutyRow, 0);
  excel::Workbook out = excel::Workbook::open(work);
  excel::Worksheet& sh = out.activeSheet();
  int posh = 0;
  for (int c = 1; c <= 30 && !posh; ++c)
    if (sh.text(2, c) == QStringLiteral("Пошлина ставка+")) posh = c;
  ASSERT_GT(posh, 0);
  EXPECT_TRUE(sh.value(noDutyRow, posh).isEmpty()) << sh.text(noDutyRow, posh).toStdString();
  if (!haveOpenpyxl()) GTEST_SKIP() << "openpyxl is not installed";
  // the raw cell, read straight from the file: no value, no inline text
  const OracleRun r = runPython(QStringLiteral(R"(
import sys, zipfile, re
z = zipfile.ZipFile(sys.argv[1])
name = [n for n in z.namelist() if n.startswith('xl/worksheets/sheet')][0]
xml = z.read(name).decode('utf-8')
from openpyxl.utils import get_column_letter
ref = get_column_letter(int(sys.argv[2])) + sys.argv[3]
m = re.search(r'<c r="%s"(?:\s[^>]*)?(?:/>|>(.*?)</c>)' % ref, xml, re.S)
print('none' if m is None or not m.group(1) else m.group(1))
)"),
                                {work, QString::number(posh), QString::number(noDutyRow)});
  ASSERT_TRUE(r.ok()) << r.err.toStdString();
  EXPECT_EQ(r.out.trimmed(), QStringLiteral("none"));
}
