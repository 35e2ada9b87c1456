// The RF/RB results of a row, the settlement columns, the totals blocks and the finish
// texts; what the cells become in a real workbook.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "excel/Workbook.h"
#include "invoices/ClientGrid.h"
#include "invoices/InvoiceFinish.h"
#include "invoices/InvoiceResults.h"
#include "support/WorkbookOracle.h"

using namespace tv;

namespace {

// Returns the first write for a cell, or null if there is none. The pointer leads into the vector
// passed in, so it is valid only while that vector lives unchanged.
const CellWrite* at(const QVector<CellWrite>& w, int row, int col) {
  for (const CellWrite& c : w)
    if (c.col == col && c.row == row) return &c;
  return nullptr;
}

// Makes a settlement variant from its two amounts. In the numbers below a CSL of 50 halves a value
// of 8 to 4, and NLM is added on top before the division by N.
SettlePair pair(double csl, double nlm) {
  SettlePair p;
  p.variant.CSL = csl;
  p.variant.NLM = nlm;
  p.variant.BNC = true;
  return p;
}

}  // namespace

TEST(RfRbResults, MinimumVatAndNetTexts) {
  struct Case {
    QString text;
    double price;
  };
  // The price is the text before the first bar, with blanks trimmed and either decimal sign
  // accepted. Without a bar, as in "12.5", there is no minimum and the result is 0.
  const Case mins[] = {{"12.5|2024|x", 12.5}, {"12.5", 0}, {"", 0},
                       {" 7,25 |", 7.25},     {"нет|", 0}, {"|5", 0}};
  for (const Case& c : mins) EXPECT_DOUBLE_EQ(minimumPrice(c.text), c.price) << c.text.toStdString();
  EXPECT_DOUBLE_EQ(rowVatPercent(""), 18);
  EXPECT_DOUBLE_EQ(rowVatPercent("20"), 20);
  EXPECT_DOUBLE_EQ(rowVatPercent("10.5"), 10.5);
  // An empty N means 1 in the RF/RB group but 0 in the settlement columns, so the two readers
  // cannot replace each other.
  EXPECT_DOUBLE_EQ(stpNetGroup(""), 1);
  EXPECT_DOUBLE_EQ(stpNetGroup("2,5"), 2.5);
  EXPECT_DOUBLE_EQ(stpNetColumns(""), 0);
  EXPECT_DOUBLE_EQ(stpNetColumns("3"), 3);
}

TEST(RfRbResults, TwoAreasTwoVariantsInOrderWithSums) {
  // One row serves both areas; only the minimum text and the target columns differ between the
  // calls. Column 3 is C and column 8 is H in the formulas expected below.
  AreaRow in;
  in.row = 4;
  in.netCol = 3;
  in.net = 10;
  in.poshCol = 8;
  in.ndsText = "20";
  in.stpText = "2";
  in.quantity = 99;
  in.duty = [](double cost, double) { return cost * 5 / 100; };  // ad-valorem 5 %
  // Each pair needs its own settlement column, in the same order as the column list passed to
  // areaWrites.
  const QVector<SettlePair> pairs{pair(0, 0), pair(50, 10)};
  // area 0 columns 20..25 with STP columns 26, 27; area 1 columns 30..35 with 36, 37
  const AreaColumns a0{20, 21, 22, 23, 24, 25}, a1{30, 31, 32, 33, 34, 35};
  // The minimum of 4 times the net weight of 10 gives a cost of 40, and 5 % of that a duty of 2.
  // The second area has 5 * 10 = 50.
  const AreaResult r0 = areaWrites(in, "4|x", a0, pairs, {26, 27});
  const AreaResult r1 = areaWrites(in, "5|x", a1, pairs, {36, 37});
  EXPECT_DOUBLE_EQ(r0.cost, 40);
  EXPECT_DOUBLE_EQ(r0.duty, 2);
  EXPECT_DOUBLE_EQ(r1.cost, 50);
  const QVector<CellWrite>& w = r0.writes;
  EXPECT_EQ(at(w, 4, 20)->number, 4);
  // The grid gets text with three decimals and a decimal comma, while the sheet gets the plain
  // number.
  EXPECT_EQ(*at(w, 4, 20)->grid, "4,000");
  // Columns 20 to 25 are T to Y: minimum, cost, duty, VAT rate, VAT amount, and duty plus VAT.
  // Each formula refers to cells to its left, and the number beside it is the same result worked
  // out in code.
  EXPECT_EQ(at(w, 4, 21)->text, "=C4*T4");
  EXPECT_EQ(at(w, 4, 22)->text, "=U4*H4/100");
  EXPECT_EQ(at(w, 4, 23)->number, 20);
  EXPECT_EQ(at(w, 4, 24)->text, "=(U4+V4)*W4/100");
  EXPECT_DOUBLE_EQ(at(w, 4, 24)->number, 8.4);  // (40 + 2) * 20 %
  EXPECT_EQ(at(w, 4, 25)->text, "=X4+V4");
  EXPECT_DOUBLE_EQ(at(w, 4, 25)->number, 10.4);
  // STP: V = 4 * 2 = 8, D = 0.4; variant 1: m 8, l = 8.4*0.18 = 1.512, h = 1.912, /2
  EXPECT_NEAR(at(w, 4, 26)->number, 0.956, 1e-12);
  EXPECT_EQ(*at(w, 4, 26)->numberFormat, "0.0000");
  // variant 2: m 4, l = 4.4*0.18 = 0.792, W = 5.192, h = 1.192, + cash 10, /2
  EXPECT_NEAR(at(w, 4, 27)->number, 5.596, 1e-12);
  // For the second area V = 5 * 2 = 10 and D = 0.5, so h = 0.5 + 1.89 = 2.39 and the cell holds
  // 1.195. The settlement reckons with 18 % although the row's own VAT text says 20.
  EXPECT_NEAR(at(r1.writes, 4, 36)->number, (0.5 + 10.5 * 0.18) / 2, 1e-12);
}

TEST(RfRbResults, SpecificDutyNoNetColumnAndZeroNet) {
  AreaRow in;
  in.row = 2;
  // Column 0 stands for "no such column", so no cost formula can be built.
  in.netCol = 0;
  in.secondNumber = true;
  // Makes the duty count the quantity of 7 instead of a weight: 7 * 2 = 14.
  in.kgOrNoQuantity = false;
  in.quantity = 7;
  in.poshCol = 5;
  in.stpText = "0";
  in.duty = [](double, double q) { return q * 2; };  // 2 per unit
  const AreaResult r = areaWrites(in, "", {10, 11, 12, 13, 14, 15}, {pair(0, 0)}, {16});
  EXPECT_EQ(at(r.writes, 2, 11)->sheet, CellWrite::Sheet::None);  // no cost cell in the sheet
  EXPECT_EQ(*at(r.writes, 2, 11)->grid, "0,000");
  EXPECT_EQ(at(r.writes, 2, 12)->sheet, CellWrite::Sheet::Number);  // a second number: the duty itself
  EXPECT_DOUBLE_EQ(r.duty, 14);
  // The VAT text was left empty, so the default rate is used.
  EXPECT_DOUBLE_EQ(at(r.writes, 2, 13)->number, 18);
  // N = 0: the settlement cell stays empty and nothing fails
  EXPECT_EQ(*at(r.writes, 2, 16)->grid, "");
  EXPECT_EQ(at(r.writes, 2, 16)->sheet, CellWrite::Sheet::None);
}

TEST(StpColumns, AgreedAndClientPrice) {
  SettleVariant v;
  v.BNC = true;
  const DutyOn duty = [](double cost, double) { return cost / 10; };
  // V = 5 * 2 = 10, D = 1, l = 11*0.18 = 1.98, h = 2.98, /2
  EXPECT_NEAR(*stpAtAgreedPrice(v, 5.0, "2", true, 0, 0, duty), 1.49, 1e-12);
  // A missing agreed price counts as 0 and gives a result of 0, whereas an empty N text gives no
  // result at all.
  EXPECT_NEAR(*stpAtAgreedPrice(v, std::nullopt, "2", true, 0, 0, duty), 0, 1e-12);
  EXPECT_FALSE(stpAtAgreedPrice(v, 5.0, "", true, 0, 0, duty).has_value());

  ClientStpRow row;
  row.invoice = 100.0;
  row.net = 4;
  // Passed by reference: the function replaces an N of 0 by 1 in the caller's variable, which is
  // checked below.
  double n = 0;
  // invoice / net * N with N of 0 taken as 1: V = 25, D = 2.5, l = 27.5*0.18, h = l + D
  EXPECT_NEAR(*stpAtClientPrice(v, row, n, duty), 27.5 * 0.18 + 2.5, 1e-12);
  EXPECT_EQ(n, 1);
  // no net weight: no price per kilogram, and the row is told why
  ClientStpRow noNet;
  noNet.invoice = 100.0;
  double n1 = 2;
  EXPECT_FALSE(stpAtClientPrice(v, noNet, n1, duty).has_value());
  // The reason is reported through the row itself, so the caller can tell a missing weight from
  // other empty results.
  EXPECT_TRUE(noNet.noNet);
  ClientStpRow unit;
  unit.hasUnitPriceCol = true;
  double n0 = 0;
  EXPECT_FALSE(stpAtClientPrice(v, unit, n0, duty).has_value());  // a unit price with N = 0
}

// A duty of 1 per piece in a settlement per 2 kg of a row of 10 pieces and 5 kg counts
// the 4 pieces on those 2 kg.
TEST(StpColumns, PiecesOnTheSettlementWeight) {
  SettleVariant v;
  v.BNC = true;
  const DutyOn perPiece = [](double, double pieces) { return pieces; };
  // 10 pieces on 5 kg are 2 per kilogram, so 2 kg carry 4. When the duty goes by weight, the
  // settlement weight itself is the quantity. A net weight of 0 would divide by zero and gives no
  // value.
  EXPECT_DOUBLE_EQ(*stpQuantity(false, 2, 10, 5), 4);
  EXPECT_DOUBLE_EQ(*stpQuantity(true, 2, 10, 5), 2);
  EXPECT_FALSE(stpQuantity(false, 2, 10, 0).has_value());
  // V = 3 * 2 = 6, D = 4, l = 10*0.18 = 1.8, h = 5.8, /2
  EXPECT_NEAR(*stpAtAgreedPrice(v, 3.0, "2", false, 10, 5, perPiece), 2.9, 1e-12);
  bool noNet = false;
  EXPECT_FALSE(stpAtAgreedPrice(v, 3.0, "2", false, 10, 0, perPiece, &noNet).has_value());
  EXPECT_TRUE(noNet);
  ClientStpRow row;
  // With a unit price column the price is taken as it stands and not worked out from the invoice
  // sum. The 3 equals the agreed price above, so the result is the same 2.9.
  row.hasUnitPriceCol = true;
  row.unitPrice = 3.0;
  row.net = 5;
  row.quantity = 10;
  row.kgOrNoQuantity = false;
  double n = 2;
  EXPECT_NEAR(*stpAtClientPrice(v, row, n, perPiece), 2.9, 1e-12);
  // the RF/RB group: minimum 3 per kg, N = 2
  AreaRow in;
  in.row = 2;
  in.netCol = 3;
  in.net = 5;
  in.quantity = 10;
  in.kgOrNoQuantity = false;
  in.secondNumber = true;
  in.poshCol = 5;
  in.stpText = "2";
  in.duty = perPiece;
  const AreaResult r = areaWrites(in, "3|", {10, 11, 12, 13, 14, 15}, {pair(0, 0)}, {16});
  EXPECT_NEAR(at(r.writes, 2, 16)->number, 2.9, 1e-12);
  EXPECT_DOUBLE_EQ(r.duty, 10);  // the row's own duty counts all its pieces
  // Without a net weight the pieces per kilogram are unknown, so the settlement cell stays out of
  // the sheet and the result carries the reason.
  in.net = 0;
  const AreaResult none = areaWrites(in, "3|", {10, 11, 12, 13, 14, 15}, {pair(0, 0)}, {16});
  EXPECT_EQ(at(none.writes, 2, 16)->sheet, CellWrite::Sheet::None);
  EXPECT_TRUE(none.noNet);
}

TEST(Totals, LabelsValuesAndTheTotalFormula) {
  const QVector<CellWrite> labels = totalsLabels(TotalsBlock::ClientPrices, 10, 6);
  ASSERT_EQ(labels.size(), 5);
  // The block starts two rows below the last row given, 10 + 2, and runs down one row per label.
  EXPECT_EQ(labels[0].row, 12);
  EXPECT_EQ(labels[1].text, "Там.сбор:");
  EXPECT_EQ(*labels[1].grid, "Там.сбор");
  // Sheet and grid have their own label lists, and which labels carry a colon differs from block
  // to block. PerBook alone is checked to use the same list for both.
  EXPECT_EQ(totalsGridLabels(TotalsBlock::PerArea),
            QStringList({"Платеж", "Там.сбор", "НДС:", "Наличные:", "ИТОГО:"}));
  EXPECT_EQ(totalsSheetLabels(TotalsBlock::PerArea),
            QStringList({"Платеж", "Там.сбор", "НДС", "Наличные", "ИТОГО:"}));
  EXPECT_EQ(totalsSheetLabels(TotalsBlock::PerBook), totalsGridLabels(TotalsBlock::PerBook));

  Settlement s;
  s.price = 403.56;
  s.vat = 198;
  // Column 28 is AB. The total is 403.56 + 8.61 + 5 = 417.17; the VAT of 198 has its own row but
  // is not added.
  const QVector<CellWrite> book = totalsValues(TotalsBlock::PerBook, 10, 28, s, 8.61, 5);
  ASSERT_EQ(book.size(), 5);
  EXPECT_EQ(book[0].sheet, CellWrite::Sheet::Number);
  EXPECT_EQ(*book[2].grid, "198,000");
  EXPECT_EQ(book[4].row, 16);
  EXPECT_EQ(book[4].text, "=AB12+AB13+AB15");  // not the VAT row
  EXPECT_NEAR(book[4].number, 417.17, 1e-9);
  const QVector<CellWrite> area = totalsValues(TotalsBlock::PerArea, 10, 28, s, 8.61, 5);
  // The block per area stores its total as a plain number, where the block per book writes a
  // formula.
  EXPECT_EQ(area[4].sheet, CellWrite::Sheet::Number);
  EXPECT_NEAR(area[4].number, 417.17, 1e-9);
}

TEST(Finish, StatusText) {
  // The start is printed as the text passed in, while the elapsed time comes from the two QTime
  // values. Hours have no leading zero.
  EXPECT_EQ(finishStatus("9:05:00", QTime(9, 5, 0), QTime(9, 7, 3)),
            "Обработка завершена! Начало:9:05:00 Конец:9:07:03 Время обработки:0:02:03");
  // The end is earlier on the clock than the start, so the run went past midnight; the difference
  // has to wrap around to 2 seconds instead of turning negative.
  EXPECT_EQ(finishStatus("23:59:59", QTime(23, 59, 59), QTime(0, 0, 1)),
            "Обработка завершена! Начало:23:59:59 Конец:0:00:01 Время обработки:0:00:02");
}

TEST(CellWrites, GridAndWorkbookAgreeAndAnotherReaderSeesThem) {
  QTemporaryDir dir;
  const QString path = dir.filePath("book.xlsx");
  {
    excel::Workbook book = excel::Workbook::create();
    excel::Worksheet& sheet = book.activeSheet();
    ClientGridModel grid;
    // Smaller than the area written below, which reaches column 5 and row 8; those cells are read
    // back from the grid as well.
    grid.setSize(3, 3);
    QVector<CellWrite> w;
    w << stpCell(4, 2, 1.5, "0.000#")
      << totalsValues(TotalsBlock::PerBook, 2, 3, Settlement{0, 1, 0, 0, 10}, 2, 3);
    CellWrite headed = CellWrite::txt(4, 5, "текст", "текст");
    headed.header = QStringLiteral("Приказ+");
    headed.wrap = true;
    w << headed;
    // The 1 is the heading row: a write that carries a header also puts it there. The grid is
    // addressed by column and row, the sheet by row and column.
    applyWrites(w, 1, &grid, &sheet);
    EXPECT_EQ(grid.cell(2, 4), "1,500");
    EXPECT_EQ(grid.cell(5, 1), "Приказ+");
    EXPECT_EQ(grid.cell(3, 8), "15,000");
    EXPECT_EQ(sheet.numberFormat(4, 2), "0.0000");
    EXPECT_EQ(sheet.formula(8, 3), "=C4+C5+C7");
    book.saveAs(path);
  }
  // The checks on the library's own view have already run by now; only the second opinion depends
  // on Python.
  if (!test::haveOpenpyxl()) GTEST_SKIP() << "openpyxl is not installed";
  // The file is loaded twice because openpyxl does not calculate: one load shows the formulas, the
  // other the stored results. The 15 for C8 therefore proves that the result was saved along with
  // the formula.
  const test::OracleRun run = test::runPython(
      "import sys, openpyxl\n"
      "f = openpyxl.load_workbook(sys.argv[1]).active\n"
      "v = openpyxl.load_workbook(sys.argv[1], data_only=True).active\n"
      "print(f['B4'].number_format, v['B4'].value, f['C8'].value, v['C8'].value, f['E1'].value, "
      "f['E4'].alignment.wrap_text)\n",
      {path});
  ASSERT_TRUE(run.ok()) << run.err.toStdString();
  EXPECT_EQ(run.out.trimmed(), "0.0000 1.5 =C4+C5+C7 15 Приказ+ True");
}
