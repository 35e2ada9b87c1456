// Risk records and columns; request-book rows and their duplicates.
#include <gtest/gtest.h>


#include "invoices/ClientGrid.h"
#include "invoices/InvoicePricesRequest.h"
#include "requests/RequestBooks.h"
#include "invoices/InvoiceRisks.h"

using namespace tv;

namespace {

// Builds one risk record: NM is the order, UT the clarification, ZN the level as text. Code and
// unit are the same in every record, as these tests do not depend on them.
QString risk(const QString& nm, const QString& ut, const QString& zn) {
  return "<NM>" + nm + "</NM><TNM>8471300000</TNM><BD></BD><UT>" + ut + "</UT><ZN>" + zn +
         "</ZN><EDIZ>кг</EDIZ><br>";
}

// Searches by column alone, which is enough because riskWrites fills a single row.
const CellWrite* at(const QVector<CellWrite>& w, int col) {
  for (const CellWrite& c : w)
    if (c.col == col) return &c;
  return nullptr;
}

}  // namespace

TEST(Risks, RecordsAndTheWidestRow) {
  // One state object serves all the calls, since the test is about what a later reply leaves
  // behind from an earlier one.
  RiskState st;
  NewFind_out_rsk(risk("П-1", "у1", "2,5") + risk("П-2", "у2", "3") + risk("П-3", "у3", "4"), st);
  EXPECT_EQ(st.my_rsk_cnt, 3);
  EXPECT_EQ(st.my_rsk, 3);
  EXPECT_EQ(st.my_prikaz_rsk, QStringList({"П-1", "П-2", "П-3"}));
  EXPECT_EQ(st.my_country_rsk[0], "2,5");
  NewFind_out_rsk(risk("П-9", "", "1"), st);
  // my_rsk_cnt is the count of the latest reply and my_rsk the largest so far. Loops over the
  // records of a row must use the first. The places beyond it are emptied, so "П-2" does not show
  // up in a row with one risk.
  EXPECT_EQ(st.my_rsk_cnt, 1);
  EXPECT_EQ(st.my_rsk, 3);  // the arrays keep the widest size
  EXPECT_EQ(st.my_prikaz_rsk.size(), 3);
  EXPECT_EQ(st.my_prikaz_rsk[1], "");
  NewFind_out_rsk("", st);
  EXPECT_EQ(st.my_rsk_cnt, 0);
  EXPECT_EQ(riskGridColumns(40, 3), 63);
}

TEST(Risks, ThreeRecordsFillTheirColumnsWithFormulas) {
  RiskState st;
  NewFind_out_rsk(risk("П-1", "у1", "2,5") + risk("П-2", "у2", "3.5") + risk("П-3", "у3", "4"), st);
  // Net weight is in column E and the duty rate in I. L is the column the risk block is counted
  // from; its first cell is L + 2, here V.
  const int L = 20, row = 7, net = 5, posh = 9;
  const QVector<CellWrite> w = riskWrites(st, row, L, net, 10.0, posh, 10.0);
  // The first record takes eight columns with the whole calculation; each later one adds just
  // order, clarification and level.
  ASSERT_EQ(w.size(), 8 + 3 + 3);
  const char* headers[] = {"Приказ+",  "Уточнение+", "Риск+",        "Ст.Риск+",
                           "Пл.Риск+", "Ндс.Риск+",  "Ндс.Пл.Риск+", "Итого.Пл.Риск+"};
  for (int i = 0; i < 8; ++i) {
    const CellWrite* c = at(w, L + 2 + i);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c->header, QString::fromUtf8(headers[i]));
    EXPECT_TRUE(c->wrap);
  }
  EXPECT_EQ(at(w, L + 4)->number, 2.5);
  EXPECT_EQ(*at(w, L + 4)->grid, "2,5");  // the raw text in the grid
  EXPECT_EQ(at(w, L + 5)->text, "=E7*X7");
  // Worked through: 10 * 2.5 = 25 for the cost, 10 % of it = 2.5 duty, (25 + 2.5) * 18 % = 4.95
  // VAT, and 2.5 + 4.95 = 7.45 in total.
  EXPECT_DOUBLE_EQ(at(w, L + 5)->number, 25);
  EXPECT_EQ(at(w, L + 6)->text, "=Y7*I7/100");
  EXPECT_DOUBLE_EQ(at(w, L + 6)->number, 2.5);
  EXPECT_EQ(at(w, L + 7)->sheet, CellWrite::Sheet::Number);
  EXPECT_EQ(at(w, L + 7)->number, 18);
  EXPECT_EQ(at(w, L + 8)->text, "=(Y7+Z7)*AA7/100");
  EXPECT_DOUBLE_EQ(at(w, L + 8)->number, 4.95);
  EXPECT_EQ(at(w, L + 9)->text, "=Z7+AB7");
  EXPECT_EQ(*at(w, L + 9)->grid, "7,45");
  // the second record at L+11..13, the third at L+15..17
  EXPECT_EQ(at(w, L + 11)->text, "П-2");
  EXPECT_EQ(*at(w, L + 12)->header, "Уточнение+");
  EXPECT_DOUBLE_EQ(at(w, L + 13)->number, 3.5);
  EXPECT_EQ(at(w, L + 15)->text, "П-3");
  EXPECT_DOUBLE_EQ(at(w, L + 17)->number, 4);
}

TEST(Risks, EmptyOrderNoNetColumnAndNetCellNoNumber) {
  RiskState st;
  NewFind_out_rsk(risk("П-1", "у1", "2") + risk("", "у2", "3"), st);
  // a later record without an order writes nothing
  QVector<CellWrite> w = riskWrites(st, 3, 10, 4, 1.0, 5, 0);
  // Eight writes and not eleven: the second record is left out as a whole. Its order would have
  // stood in column 21, which is L + 11.
  EXPECT_EQ(w.size(), 8);
  EXPECT_FALSE(at(w, 21));
  // no net column: texts, level and VAT rate, no cost and no formulas
  w = riskWrites(st, 3, 10, 0, std::nullopt, 5, 0);
  // Cost, duty, VAT amount and total, that is L + 5, 6, 8 and 9. Their grid texts are written as
  // empty strings.
  for (int c : {15, 16, 18, 19}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(at(w, c)->sheet, CellWrite::Sheet::None);
    EXPECT_EQ(*at(w, c)->grid, "");
  }
  EXPECT_EQ(at(w, 17)->number, 18);
  EXPECT_EQ(at(w, 14)->number, 2);
  // a net column whose cell is no number: the cost is 0, the formulas stay
  w = riskWrites(st, 3, 10, 4, std::nullopt, 5, 0);
  // The column exists here, so the formulas can refer to it and will follow if the cell is filled
  // in later; only the cost is stored as 0.
  EXPECT_EQ(at(w, 15)->sheet, CellWrite::Sheet::Number);
  EXPECT_EQ(at(w, 15)->number, 0);
  EXPECT_EQ(at(w, 16)->sheet, CellWrite::Sheet::Formula);
}

TEST(RequestBook, DuplicatesByCodeCountryBrandAndDescription) {
  RequestRowInput in;
  in.code = "8471300000";
  in.country = "КИТАЙ";
  in.brand = "Acme";
  in.name = "ноутбук";
  // In the order of the book's grid: code at 2, description at 3, brand at 4, country at 7. It has
  // to match what requestGridCells returns.
  const QStringList existing{"2", "1", "8471300000", "планшет", "Acme", "", "", "КИТАЙ", "USD", "шт", "", ""};
  struct Case {
    const char* what;
    bool hasCountry, hasBrand, distinguish;
    QString country, brand;
    bool duplicate;
  };
  // The comparison goes code, country, brand, description, and stops with "duplicate" at the first
  // column the invoice lacks. So in the first case neither the other brand nor the other
  // description counts, although both are switched on.
  const Case cases[] = {
      {"no country column: by code", false, true, true, "ГЕРМАНИЯ", "Other", true},
      {"same country, no brand column", true, false, true, "КИТАЙ", "Other", true},
      {"other country", true, false, false, "ГЕРМАНИЯ", "Acme", false},
      {"same brand, descriptions not distinguished", true, true, false, "КИТАЙ", "Acme", true},
      {"same brand, other description distinguished", true, true, true, "КИТАЙ", "Acme", false},
      {"other brand", true, true, false, "КИТАЙ", "Other", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RequestRowInput r = in;
    r.hasCountry = c.hasCountry;
    r.hasBrand = c.hasBrand;
    r.distinguishName = c.distinguish;
    r.country = c.country;
    r.brand = c.brand;
    EXPECT_EQ(isDuplicateRequestRow(existing, r), c.duplicate);
  }
  // No column flags are set, so the code alone decides.
  RequestRowInput other = in;
  other.code = "8471410000";
  EXPECT_FALSE(isDuplicateRequestRow(existing, other));
}

TEST(RequestBook, RowValuesAndLayout) {
  RequestRowInput in;
  in.code = " 8471300000 ";
  in.name = "ноутбук";
  in.maker = "Завод";
  in.brand = "Acme";  // no brand column: not taken
  in.its = "12,5";
  in.fileCountryEn = "CHINA";
  in.currency = "USD";
  // The 2 is the grid row. Rows 0 and 1 hold headings, so the record number is one less.
  RequestRow r = makeRequestRow(in, 2);
  EXPECT_EQ(r.zapros_id, "1");
  EXPECT_EQ(r.zapros_tnved, "8471300000");
  // Without a country column the file's English country name is used and the index is "1"; with
  // the column it is the row's own country and "0". A missing unit falls back to "кг".
  EXPECT_EQ(r.zapros_country, "CHINA");
  EXPECT_EQ(r.zapros_country_index, "1");
  EXPECT_EQ(r.zapros_brand, "");
  EXPECT_EQ(r.zapros_edizm, "кг");
  EXPECT_EQ(r.zapros_val_index, "1");
  EXPECT_EQ(requestGridCells(r, 2), QStringList({"2", "1", "8471300000", "ноутбук", "", "", "Завод", "CHINA",
                                                 "USD", "кг", "", "12,5"}));
  in.hasCountry = in.hasBrand = in.hasUnit = true;
  in.country = "КИТАЙ";
  in.unit = "шт";
  r = makeRequestRow(in, 3);
  EXPECT_EQ(r.zapros_country, "КИТАЙ");
  EXPECT_EQ(r.zapros_country_index, "0");
  EXPECT_EQ(r.zapros_brand, "Acme");
  EXPECT_EQ(r.zapros_edizm, "шт");

  ClientGridModel grid;
  grid.setSize(5, 5);
  requestbooks::layOutBook(grid);
  EXPECT_EQ(grid.ColCount(), 12);
  // Cells are addressed by column, then row. Row 0 shows the column number with its sheet letter,
  // row 1 the titles, and column 0 the row number. The layout also widens the grid from 5 to 12
  // columns.
  EXPECT_EQ(grid.cell(1, 0), "1 [A]");
  EXPECT_EQ(grid.cell(11, 0), "11 [K]");
  EXPECT_EQ(grid.cell(0, 1), "1");
  EXPECT_EQ(grid.cell(2, 1), "КОД ТН ВЭД ТС ");
  EXPECT_EQ(grid.cell(11, 1), "Согласованный уровень импортных цен ");
  EXPECT_EQ(grid.cell(0, 2), "2");
}
