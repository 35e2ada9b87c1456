// The duty texts as the tariff writes them, end to end: an invoice with a unit-price
// column and a row without a net weight, calculated on the client tab; every result the
// grid shows against the cached values of the working copy and LibreOffice's own
// recalculation of it, with no error value anywhere.
#include <QFile>

#include "invoice_e2e_env.h"
#include "support/WorkbookOracle.h"

using namespace tv;
using namespace tv::test;

namespace {

// Drives one table of tariff wordings through the whole calculation and compares three readings of
// each result. The table feeds both the rate database and the workbook, so codes and duty texts
// cannot drift apart. The test must seed the rates before it starts the run, then reads the grid,
// the saved file's cached values, and a CSV recalculated from that file. An embedded Python script
// lines up the last two by row and column. Table entry i sits in sheet row i + 2 throughout.
struct Line {
  const char* code;
  const char* duty;  // the rate table's text of the code
  const char* net;
  const char* gross;
  const char* price;
};

// Header row 1, data rows 2 to 12. Row 12 has no net weight: its gross weight stands in.
const Line kLines[] = {
    {"0101000001", "5<1С>", "300", "310", "2"},
    {"0101000002", "12,5", "300", "310", "2"},
    {"0101000003", "10%, но не менее 0,5 евро за 1 кг", "300", "310", "2"},
    {"0101000004", "10% но не  менее 0,5 евро за  1 кг", "300", "310", "2"},
    {"0101000005", "*10", "300", "310", "2"},
    {"0101000006", "0,5 долл. США за 1 кг", "300", "310", "2"},
    {"0101000007", "0,5 евро за кг", "300", "310", "2"},
    {"0101000008", "10% плюс 0,2 евро за 1 кг, но не менее 0,5 евро за 1 кг", "300", "310", "2"},
    {"0101000009", "10% или 0,5 евро за 1 кг", "300", "310", "2"},
    {"0101000010", "7,5%!", "300", "310", "2"},
    {"0101000003", "", "", "12", "20"},
};

// Prints "row col cached recalculated" for every cell asked, and the error cells.
const char* kCells = R"(
import sys, csv, openpyxl
v = openpyxl.load_workbook(sys.argv[1], data_only=True).active
rows = list(csv.reader(open(sys.argv[2], encoding='utf-8')))
for rc in sys.argv[3:]:
    r, c = map(int, rc.split(':'))
    lo = rows[r - 1][c - 1] if r - 1 < len(rows) and c - 1 < len(rows[r - 1]) else ''
    print(r, c, v.cell(r, c).value, lo if lo else 'None')
for i, line in enumerate(rows):
    for j, t in enumerate(line):
        if t.startswith('#') or t.startswith('Err:'):
            print('error', i + 1, j + 1, t)
)";

class DutyTextsE2E : public InvoiceE2E {
 protected:
  // Inserts one rate per entry that has a duty text. The last entry is skipped because it reuses
  // code 0101000003, which is already seeded. A failed ASSERT here leaves only this method, not
  // the calling test.
  void seed() {
    QSqlDatabase base = Db::connection(DbFile::Base);
    for (const Line& l : kLines) {
      if (!*l.duty) continue;
      QSqlQuery q(base);
      q.prepare(
          "INSERT INTO codstnved (codtnved, infotnved, stavka, stavka_work, date_begin, date_end, nds) "
          "VALUES (?, 'товар', ?, '', '', '', '20')");
      q.addBindValue(QString::fromUtf8(l.code));
      q.addBindValue(QString::fromUtf8(l.duty));
      ASSERT_TRUE(q.exec());
    }
  }
  QString write() {
    const QString path = dir.filePath(QStringLiteral("Тариф.xlsx"));
    excel::Workbook b = excel::Workbook::create();
    excel::Worksheet& sh = b.activeSheet();
    const QStringList head{"Код", "Страна", "Нетто", "Брутто", "Цена"};
    for (int c = 0; c < head.size(); ++c) sh.setEntered(1, c + 1, head[c]);
    int r = 2;
    for (const Line& l : kLines) {
      sh.setEntered(r, 1, QString::fromUtf8(l.code));
      sh.setEntered(r, 2, QStringLiteral("Китай"));
      // Leaves the cell unwritten rather than storing an empty text, so row 12 has no net cell at
      // all.
      if (*l.net) sh.setEntered(r, 3, QString::fromUtf8(l.net));
      sh.setEntered(r, 4, QString::fromUtf8(l.gross));
      sh.setEntered(r, 5, QString::fromUtf8(l.price));
      ++r;
    }
    b.saveAs(path);
    return path;
  }
};

double gridNumber(const QString& text) {
  QString t = text;
  t.replace(u',', u'.');
  return t.toDouble();
}

}  // namespace

TEST_F(DutyTextsE2E, GridWorkbookAndRecalculationAgreeForEveryForm) {
  seed();
  ui.enqueueOpenFile(write());
  w.OpenButtonClick();
  auto& g = inv();
  ASSERT_EQ(g.inl_client, 2);
  ASSERT_EQ(g.ind_client, 12);
  // These numbers follow the column order of the header in write(); changing one means changing
  // the other.
  g.col_tnved = 1;
  g.col_cou = 2;
  g.col_netto = 3;
  g.col_brutto = 4;
  g.col_its = 5;
  w.ApplyProcessGate();
  w.WriteGridClientHead();
  // Index 1 is selected next, so the box needs at least two entries; an already filled list is
  // left alone.
  if (w.ComboBox1->count() < 2) {
    w.ComboBox1->clear();
    w.ComboBox1->addItems({"(USD)", "(EUR)", "(RUB)"});
  }
  w.ComboBox1->setCurrentIndex(1);  // EUR
  setBox(w.CBClientCost, true);
  setBox(w.CheckEx, true);
  w.ProcessBut->click();
  ASSERT_EQ(ui.count("inform"), 0) << ui.texts("inform").join("|").toStdString();

  // Finds a column by its header in row 1 and returns 0 when there is none. Note that grid() takes
  // the column first.
  auto col = [this](const char* header) {
    for (int c = 1; c < w.clientGrid->ColCount(); ++c)
      if (grid(c, 1) == QString::fromUtf8(header)) return c;
    return 0;
  };
  const int posh = col("Пошлина ставка+"), stoim = col("Стоимость+"), plat = col("Пошлина+"),
            nds = col("НДС ставка+"), platnds = col("Платеж НДС+"), itog = col("Платеж итого+"),
            kom = col("Коментарий+");
  ASSERT_GT(posh, 0);
  ASSERT_GT(kom, 0);
  // the duties the words state at a value of 600 (300 kg × 2), cross rate 1,1
  const double duty[] = {30, 75, 150, 150, 60, 150 / 1.1, 150, 150, 6000, 45, 0};
  // For "10%, но не менее 0,5 евро за 1 кг", 10 % of 600 is 60, while 0,5 × 300 kg is 150, so the
  // minimum wins and 150 is expected.
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(kLines[i].duty);
    EXPECT_EQ(grid(stoim, i + 2), QStringLiteral("600,000"));
    EXPECT_NEAR(gridNumber(grid(plat, i + 2)), duty[i], 1e-4);
  }
  EXPECT_EQ(grid(posh, 3), QStringLiteral("12,5"));
  EXPECT_TRUE(grid(kom, 10).contains(invoice::kDutyNeedsAttention)) << grid(kom, 10).toStdString();
  // Row 6 holds "*10": the star leaves the duty at 10 % of 600 = 60 and shows up in the comment
  // column.
  EXPECT_TRUE(grid(kom, 6).contains(QStringLiteral(" * антидемпинговая пошлина")));
  // row 12: 12 kg gross × 20 = 240, duty 10 %, not less than 0,5 € per kg = 24
  EXPECT_EQ(grid(stoim, 12), QStringLiteral("240,000"));
  EXPECT_EQ(grid(plat, 12), QStringLiteral("24,000"));

  const QString work = g.file_excel;
  {
    excel::Workbook out = excel::Workbook::open(work);
    // D is the gross column and E the price. formula() takes the row first, the reverse of grid().
    EXPECT_EQ(out.activeSheet().formula(12, stoim), QStringLiteral("=D12*E12"));
  }
  // Skipping this late keeps the grid and formula checks above running on machines without these
  // tools.
  if (!haveOpenpyxl() || !haveSoffice()) GTEST_SKIP() << "openpyxl or LibreOffice is not installed";
  const QString csvText = sofficeCsv(work, dir.filePath(QStringLiteral("lo")));
  ASSERT_FALSE(csvText.isEmpty());
  const QString csvPath = dir.filePath(QStringLiteral("recalc.csv"));
  {
    // The inner scope closes the file, which flushes it before Python reads it.
    QFile f(csvPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(csvText.toUtf8());
  }
  QStringList args{work, csvPath};
  // Asks for 11 rows × 6 numeric columns as "row:col"; the comment column is text and stays out.
  for (int r = 2; r <= 12; ++r)
    for (int c : {posh, stoim, plat, nds, platnds, itog})
      args << QString::number(r) + u':' + QString::number(c);
  const OracleRun run = runPython(QString::fromUtf8(kCells), args);
  ASSERT_TRUE(run.ok()) << run.err.toStdString();
  int checked = 0;
  for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList f = line.split(u' ');
    // Must precede the size check, since an error line can also split into four fields.
    ASSERT_NE(f.value(0), QStringLiteral("error")) << line.toStdString();
    ASSERT_EQ(f.size(), 4) << line.toStdString();
    const int r = f[0].toInt(), c = f[1].toInt();
    const QString shown = grid(c, r);
    SCOPED_TRACE(QString("%1 row %2 col %3 grid %4").arg(line).arg(r).arg(c).arg(shown).toStdString());
    // "None" marks an empty value. It would convert to 0 and could pass unnoticed against a zero
    // or blank grid cell.
    ASSERT_NE(f[2], QStringLiteral("None"));
    ASSERT_NE(f[3], QStringLiteral("None"));
    EXPECT_NEAR(f[2].toDouble(), gridNumber(shown), 5e-5);
    EXPECT_NEAR(f[3].toDouble(), gridNumber(shown), 5e-5);
    ++checked;
  }
  // Catches a script that printed too few lines, which the loop alone would accept.
  EXPECT_EQ(checked, 11 * 6);
}
