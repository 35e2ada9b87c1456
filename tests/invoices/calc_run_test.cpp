/*
 * Runs the invoice calculation on small workbooks built on the spot and checks what it writes to
 * the working file and to the grid. Two tests go the full way: the same rows are put into an .xlsx
 * file and a grid model, column roles and two in-memory databases are set, runInvoice is called,
 * and the saved result is opened again. The other two need no file: one expects a refusal for
 * incomplete data, the other looks at the column layout alone.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "excel/Workbook.h"
#include "invoices/ClientGrid.h"
#include "invoices/InvoiceRun.h"

using namespace tv::invoice;

namespace {

QSqlDatabase memoryDb(const QString& name, const QStringList& statements) {
  // Each call needs a connection name of its own, as addDatabase with a name already in use
  // replaces the earlier connection. The tables of a :memory: database live only while its
  // connection stays open; the returned handle shares that connection.
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
  db.setDatabaseName(QStringLiteral(":memory:"));
  db.open();
  for (const QString& s : statements) QSqlQuery(db).exec(s);
  return db;
}

}  // namespace

// Five rows: code, country, net, unit price; header row 1, data rows 2 to 6.
TEST(InvoiceRunFile, DutyVatAndTotalsWrittenWithCachedFormulas) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("inv.xlsx"));
  // Each data row is one case: a country found by its name, a country missing from the table, a
  // country given by its two-letter code, an empty goods code, and a goods code typed with blanks.
  const QStringList rows[] = {
      {"Код", "Страна", "Нетто", "Цена"},
      {"8471300000", "Китай", "10", "2"},
      {"8471300000", "Марс", "5", "3"},
      {"8501100000", "CN", "4", "5"},
      {"", "Китай", "1", "1"},
      {"8471 30 000 0", "Китай", "2.5", "4"},
  };
  {
    tv::excel::Workbook b = tv::excel::Workbook::create();
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 4; ++c) b.activeSheet().setEntered(r + 1, c + 1, rows[r][c]);
    b.saveAs(path);
  }
  tv::ClientGridModel grid;
  grid.setSize(5, 7);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 4; ++c) grid.setCell(c + 1, r + 1, rows[r][c]);

  InvoiceRun run;
  run.grid = &grid;
  run.options.clientCost = true;
  run.roles.col_tnved = 1;
  run.roles.col_cou = 2;
  run.roles.col_netto = 3;
  run.roles.col_its = 4;
  run.frstFile = path;
  run.headerRow = 1;
  run.lastDataRow = 6;
  run.rowNext = 6;
  run.colNext = 4;
  run.invoiceCurrency = QStringLiteral("USD");
  run.edit_cross = QStringLiteral("1");
  run.settDb = memoryDb(QStringLiteral("sett_run"),
                        {"CREATE TABLE CountryVed(Id, NameCountry, EnglCountry, Alpha2, Alpha3)",
                         "INSERT INTO CountryVed VALUES(1,'Китай','CHINA','CN','CHN')"});
  run.baseDb = memoryDb(QStringLiteral("base_run"),
                        {"CREATE TABLE codstnved(Id, codtnved, infotnved, stavka, date_begin, date_end, "
                         "stavka_work, nds)",
                         "INSERT INTO codstnved VALUES(1,'8471300000','машины','5','','','', '20')",
                         "INSERT INTO codstnved VALUES(2,'8501100000','двигатели','10','','','', '')"});
  ASSERT_TRUE(runInvoice(run));
  EXPECT_TRUE(run.workFile.endsWith(QStringLiteral("inv_tmp.xlsx")));

  const HeaderLayout& l = run.layout;
  // Counting on from colNext = 4: duty rate 5, cost 6, duty 7, VAT rate 8, VAT 9, total 10,
  // nothing in 11, comment 12. The letters E to J in the formulas below follow from this.
  EXPECT_EQ(l.my_posh, 5);
  EXPECT_EQ(l.my_stoim, 6);
  EXPECT_EQ(l.my_kom, 12);  // a gap column after the client-price block
  // Opened from disk again, so the checks see what was saved: the formula text and the value
  // stored with it.
  tv::excel::Workbook out = tv::excel::Workbook::open(run.workFile);
  tv::excel::Worksheet& s = out.activeSheet();
  EXPECT_EQ(s.text(1, 5), QStringLiteral("Пошлина ставка+"));
  EXPECT_EQ(s.text(1, 12), QStringLiteral("Коментарий+"));
  EXPECT_DOUBLE_EQ(s.columnWidth(5), 20);
  EXPECT_DOUBLE_EQ(s.columnWidth(12), 45);
  // row 2: cost 20, duty 5 % = 1, VAT 20 % of 21 = 4.2, total 5.2
  EXPECT_EQ(s.formula(2, 6), QStringLiteral("=C2*D2"));
  EXPECT_EQ(s.formula(2, 7), QStringLiteral("=F2*E2/100"));
  EXPECT_EQ(s.formula(2, 9), QStringLiteral("=(F2+G2)*H2/100"));
  EXPECT_EQ(s.formula(2, 10), QStringLiteral("=I2+G2"));
  EXPECT_DOUBLE_EQ(s.value(2, 7).toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(s.value(2, 9).toDouble(), 4.2);
  EXPECT_DOUBLE_EQ(s.value(2, 10).toDouble(), 5.2);
  // an unknown country: its note and no duty
  EXPECT_TRUE(grid.cell(12, 3).contains(QStringLiteral("пошлина не найдена")));
  // row 4 brings no VAT rate: the previous row's (row 3 kept the default 18) stays
  EXPECT_DOUBLE_EQ(s.value(4, 8).toDouble(), 18.0);
  EXPECT_FALSE(grid.cell(12, 4).contains(QStringLiteral("Укажите столбец количество")));  // a bare number
  // row 6: the code with blanks, net "2.5": cost 10
  EXPECT_DOUBLE_EQ(s.value(6, 6).toDouble(), 10.0);
  // The grid holds display text with a decimal comma and three decimals, so this is twenty, the
  // cost 10 * 2 of row 2.
  EXPECT_EQ(grid.cell(6, 2), QStringLiteral("20,000"));
}

// A row without a net weight is computed on its gross weight; the rows after it that have
// a net weight of their own are computed on that, and each formula points at the cell used.
TEST(InvoiceRunFile, GrossWeightStandsInOnlyForTheRowWithoutNet) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("gross.xlsx"));
  // Rows 2 and 4 are equal and enclose the row without a net weight. Were the gross weight kept
  // after row 3, row 4 would cost 80 * 2 = 160 with a duty of 24 instead of 100 and 15.
  const QStringList rows[] = {
      {"Код", "Страна", "Нетто", "Брутто", "Цена"}, {"0101000001", "Китай", "50", "80", "2"},
      {"0101000001", "Китай", "", "12", "20"},      {"0101000001", "Китай", "50", "80", "2"},
      {"0101000002", "Китай", "40", "90", "1"},
  };
  {
    tv::excel::Workbook b = tv::excel::Workbook::create();
    // Empty texts are skipped, so the net cell of row 3 is not written to the file at all, while
    // the grid gets an empty text.
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 5; ++c)
        if (!rows[r][c].isEmpty()) b.activeSheet().setEntered(r + 1, c + 1, rows[r][c]);
    b.saveAs(path);
  }
  tv::ClientGridModel grid;
  grid.setSize(6, 6);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) grid.setCell(c + 1, r + 1, rows[r][c]);

  InvoiceRun run;
  run.grid = &grid;
  run.options.clientCost = true;
  run.roles.col_tnved = 1;
  run.roles.col_cou = 2;
  run.roles.col_netto = 3;
  run.roles.col_brutto = 4;
  run.roles.col_its = 5;
  run.frstFile = path;
  run.headerRow = 1;
  run.lastDataRow = 5;
  run.rowNext = 5;
  run.colNext = 5;
  run.invoiceCurrency = QStringLiteral("EUR");
  run.edit_cross = QStringLiteral("1");
  run.settDb = memoryDb(QStringLiteral("sett_gross"),
                        {"CREATE TABLE CountryVed(Id, NameCountry, EnglCountry, Alpha2, Alpha3)",
                         "INSERT INTO CountryVed VALUES(1,'Китай','CHINA','CN','CHN')"});
  // One rate goes by weight and one is a percentage: the first is multiplied by the kilograms, 0,3
  // * 12 = 3,6 in row 3, the second is taken from the cost, 5 % of 40 = 2 in row 5.
  run.baseDb = memoryDb(
      QStringLiteral("base_gross"),
      {"CREATE TABLE codstnved(Id, codtnved, infotnved, stavka, date_begin, date_end, stavka_work, nds)",
       "INSERT INTO codstnved VALUES(1,'0101000001','товар','0,3 евро за 1 кг','','','', '20')",
       "INSERT INTO codstnved VALUES(2,'0101000002','товар','5','','','', '20')"});
  ASSERT_TRUE(runInvoice(run));
  const HeaderLayout& l = run.layout;
  tv::excel::Workbook out = tv::excel::Workbook::open(run.workFile);
  tv::excel::Worksheet& s = out.activeSheet();
  // value, duty, and the net cell of each row: 0,3 € per kg of 50, 12 (gross), 50 kg; 5 % of 40
  const struct {
    int row;
    double cost, duty;
    const char* costFormula;
  } want[] = {{2, 100, 15, "=C2*E2"}, {3, 240, 3.6, "=D3*E3"}, {4, 100, 15, "=C4*E4"}, {5, 40, 2, "=C5*E5"}};
  for (const auto& w : want) {
    SCOPED_TRACE(w.row);
    EXPECT_EQ(s.formula(w.row, l.my_stoim), QString::fromUtf8(w.costFormula));
    EXPECT_DOUBLE_EQ(s.value(w.row, l.my_stoim).toDouble(), w.cost);
    EXPECT_NEAR(s.value(w.row, l.my_plat).toDouble(), w.duty, 1e-9);
    EXPECT_NEAR(grid.cell(l.my_plat, w.row).replace(u',', u'.').toDouble(), w.duty, 1e-9);
  }
  EXPECT_EQ(s.formula(5, l.my_plat), QStringLiteral("=G5*F5/100"));
}

// Only colNext, the working file's name and the callback are set. Without a grid, roles and a
// source file the run must return false and report through status, naming the file without its
// folder.
TEST(InvoiceRunFile, IncompleteTemplateStopsBeforeTheCopy) {
  InvoiceRun run;
  QString status;
  run.status = [&status](const QString& t) { status = t; };
  run.colNext = 4;
  run.workFile = QStringLiteral("/tmp/x.xlsx");
  EXPECT_FALSE(runInvoice(run));
  EXPECT_EQ(status, QStringLiteral("Файл excel:[x.xlsx] Не полные данные. Не возможно обработать"));
}

TEST(InvoiceRunFile, LayoutOfClientCostWithTwoVariants) {
  LayoutInput in;
  in.col_next = 4;
  in.options.clientCost = true;
  // Turning stp on as well brings no further header here: the expected list is the client-price
  // block and the comment column.
  in.options.stp = true;
  const HeaderLayout l = layoutHeaders(in);
  QStringList texts;
  for (const Header& h : l.headers) texts << h.grid;
  EXPECT_EQ(texts, (QStringList{"Пошлина ставка+", "Стоимость+", "Пошлина+", "НДС ставка+", "Платеж НДС+",
                                "Платеж итого+", "Коментарий+"}));
  EXPECT_EQ(l.my_kom, l.my_itog + 2);  // one gap column after the block
  QStringList cd, nm;
  customsAreas(QString(), QString(), &cd, &nm);
  EXPECT_EQ(nm, QStringList{"Все"});
}
