// Formulas set row by row down a column (as a calculation writes them): read back exactly
// as set, by us and by openpyxl, also after rows are copied in between.
#include <functional>

#include "ExcelTestUtil.h"

using namespace tv::excel;
using tv::excel::test::py;

namespace {

// Every formula of every sheet as openpyxl reads it, with its cached result: "Sheet!D5
// =B5*C5 | 5", one a line.
QString openpyxlFormulas(const QString& path) {
  return py(R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1]); wv = openpyxl.load_workbook(sys.argv[1], data_only=True)
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.data_type == "f":
                print("%s!%s %s | %r" % (ws.title, c.coordinate, c.value, wv[ws.title][c.coordinate].value))
)PY",
            {path});
}

QString ref(int row, int col) { return columnLetters(col) + QString::number(row); }

}  // namespace

TEST(ExcelFormulaColumns, FormulasSetRowByRowReadBackExactlyByUsAndOpenpyxl) {
  REQUIRE_OPENPYXL();
  // Columns of formulas that differ only by the row, and ones that look alike but are not
  // the same formula moved: each cell must keep exactly what was set.
  const std::vector<std::function<QString(int)>> columns = {
      [](int r) { return QStringLiteral("=B%1*C%1/100").arg(r); },
      [](int r) { return QStringLiteral("=(D%1+B%1)*$C$1/100").arg(r); },
      [](int r) { return QStringLiteral("=SUM(B$2:B%1)").arg(r); },
      [](int r) { return QStringLiteral("=B%1*%2").arg(r).arg(r < 40 || r > 80 ? 2 : 3); },  // breaks, comes back
      [](int r) { return QStringLiteral("=B%1*%2").arg(r).arg(r + 8); },                     // digits, no move
      [](int r) { return QStringLiteral("='Лист 2'!A%1&\" шт 10 руб\"").arg(r); },
      [](int r) { return QStringLiteral("=IF(B%1<5,\"a&b>c_d\",B%1)").arg(r); },       // escaped on save
      [](int r) { return QStringLiteral("=b%1*2").arg(r); },                                 // lower case kept
      [](int r) { return QStringLiteral("=B%1:B%2").arg(r - 1).arg(r + 1); },
      [](int r) { return r % 3 ? QStringLiteral("=B%1+1").arg(r) : QStringLiteral("=C%1+1").arg(r); },
  };
  const int first = 2, last = 160, col0 = 4;
  auto expected = [&](int r, int k) { return columns[std::size_t(k)](r); };
  QTemporaryDir dir;
  const QString path = dir.filePath("columns.xlsx");
  {
    Workbook book = Workbook::create("Лист");
    book.addSheet("Лист 2");
    Worksheet& s = book.sheet(1);
    s.setNumber(1, 3, 20);
    for (int r = first; r <= last; ++r) {
      s.setNumber(r, 2, r);
      s.setNumber(r, 3, r * 2);
      for (int k = 0; k < int(columns.size()); ++k)
        s.setFormula(r, col0 + k, expected(r, k), Value::number(r * 100 + k));
    }
    // A column filled from the bottom up, and cells set again over a column's formulas.
    for (int r = last; r >= first; --r) s.setFormula(r, 20, QStringLiteral("=T%1+1").arg(r + 1));
    s.setFormula(50, col0, "=B50*C50/1000", Value::number(1));
    s.setNumber(51, col0, 7);
    s.setFormula(52, col0, "=B52*C52/100", Value::number(52 * 100));
    for (int r = first; r <= last; ++r) {
      for (int k = 0; k < int(columns.size()); ++k) {
        QString want = r == 50 && k == 0 ? QStringLiteral("=B50*C50/1000") : r == 51 && k == 0 ? QString() : expected(r, k);
        ASSERT_EQ(s.formula(r, col0 + k), want) << ref(r, col0 + k).toStdString();
      }
      ASSERT_EQ(s.formula(r, 20), QStringLiteral("=T%1+1").arg(r + 1));
    }
    book.saveAs(path);
  }
  QString want;
  for (int r = first; r <= last; ++r) {
    for (int k = 0; k < int(columns.size()); ++k) {
      if (r == 51 && k == 0) continue;
      QString f = r == 50 && k == 0 ? QStringLiteral("=B50*C50/1000") : expected(r, k);
      want += QStringLiteral("Лист!%1 %2 | %3\n").arg(ref(r, col0 + k), f).arg(r == 50 && k == 0 ? 1 : r * 100 + k);
    }
    want += QStringLiteral("Лист!%1 =T%2+1 | None\n").arg(ref(r, 20)).arg(r + 1);
  }
  EXPECT_EQ(openpyxlFormulas(path).toStdString(), want.toStdString());

  Workbook again = Workbook::open(path);
  Worksheet& s = again.sheet(1);
  EXPECT_EQ(s.formula(last, col0 + 6), expected(last, 6));
  EXPECT_EQ(s.formula(100, col0 + 3), expected(100, 3));
  EXPECT_EQ(s.formula(51, col0), QString());
  EXPECT_EQ(s.text(51, col0), "7");
}

TEST(ExcelFormulaColumns, RowCopiesMoveFormulasSetDownAColumn) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  const QString path = dir.filePath("copies.xlsx");
  {
    Workbook book = Workbook::create("Лист");
    Worksheet& s = book.sheet(1);
    Worksheet& other = book.addSheet("Свод");
    for (int r = 2; r <= 6; ++r) {
      s.setNumber(r, 2, r);
      s.setNumber(r, 3, 10);
      s.setFormula(r, 4, QStringLiteral("=B%1*C%1").arg(r), Value::number(r * 10));
      s.setFormula(r, 5, QStringLiteral("=D%1+$D$2").arg(r), Value::number(r * 10 + 20));
      other.setFormula(r, 1, QStringLiteral("=Лист!D%1").arg(r), Value::number(r * 10));
    }
    s.setFormula(7, 4, "=SUM(D2:D6)", Value::number(200));
    s.insertRowCopy(4);  // the copy is row 5; rows 5.. move down
    const QStringList d = {"=B2*C2", "=B3*C3", "=B4*C4", "=B5*C5", "=B6*C6", "=B7*C7", "=SUM(D2:D7)"};
    for (int i = 0; i < d.size(); ++i) EXPECT_EQ(s.formula(2 + i, 4), d[i]) << i;
    EXPECT_EQ(s.formula(5, 5), "=D5+$D$2");
    EXPECT_EQ(s.formula(7, 5), "=D7+$D$2");
    const QStringList a = {"=Лист!D2", "=Лист!D3", "=Лист!D4", "=Лист!D6", "=Лист!D7"};
    for (int i = 0; i < a.size(); ++i) EXPECT_EQ(other.formula(2 + i, 1), a[i]) << i;
    // Formulas set after the copy go on down the column.
    for (int r = 9; r <= 12; ++r) s.setFormula(r, 4, QStringLiteral("=B%1*C%1").arg(r), Value::number(1));
    s.insertRowCopy(10);
    EXPECT_EQ(s.formula(11, 4), "=B11*C11");
    EXPECT_EQ(s.formula(13, 4), "=B13*C13");
    book.saveAs(path);
  }
  const QString out = openpyxlFormulas(path);
  for (const char* line : {"Лист!D5 =B5*C5 | None", "Лист!D7 =B7*C7 | None", "Лист!D8 =SUM(D2:D7) | None",
                           "Лист!E5 =D5+$D$2 | None", "Лист!D9 =B9*C9 | None", "Лист!D11 =B11*C11 | None",
                           "Лист!D13 =B13*C13 | None", "Свод!A4 =Лист!D4 | 40",
                           "Свод!A5 =Лист!D6 | None", "Свод!A6 =Лист!D7 | None"})
    EXPECT_TRUE(out.contains(QString::fromUtf8(line))) << line << "\n" << out.toStdString();
  EXPECT_FALSE(out.contains("Лист!D14")) << out.toStdString();
}
