// Client invoices from real files: .xlsx written by openpyxl, .xls made from it by
// LibreOffice, tab-separated .txt; what the grid gets from each.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/Cp1251.h"
#include "excel/Workbook.h"
#include "invoices/ClientBook.h"
#include "support/WorkbookOracle.h"

using namespace tv;
using namespace tv::clientbook;

namespace {

// An invoice whose first sheet is a cover and whose active sheet holds the goods:
// a header row, codes as a number, as text with blanks, weights as numbers and texts,
// a date, an error value, and a styled empty cell that extends the used block.
const char* kInvoiceScript = R"(
import sys, datetime
from openpyxl import Workbook
from openpyxl.styles import PatternFill
wb = Workbook()
cover = wb.active
cover.title = 'Титул'
cover['A1'] = 'Счет 15'
ws = wb.create_sheet('Товары')
ws.append(['№', 'Код ТН ВЭД', 'Наименование', 'Нетто', 'Брутто', 'Дата'])
ws.append([1, 8471300000, '  Ноутбук  ', 1.5, '1 234.5', datetime.date(2024, 3, 5)])
ws.append([2, '8471 30 000 0', 'Мышь', 0.25, 3, None])
ws.append([3, 847130000, 'Кабель', 2, 2, None])
ws['C5'] = '#N/A'
ws['G8'].fill = PatternFill('solid', fgColor='FFFF00')
wb.active = 1
wb.save(sys.argv[1])
)";

void checkInvoice(const RawSheet& s) {
  EXPECT_EQ(s.sheetName, QStringLiteral("Титул"));  // the caption names the first sheet
  EXPECT_EQ(s.rows, 8);                             // the styled empty cell G8 counts
  EXPECT_EQ(s.cols, 7);
  EXPECT_TRUE(s.isError(5, 3));
  const GridCells g = gridCells(s);
  auto cell = [&](int c, int r) { return g.cells[r * g.colCount + c]; };
  EXPECT_EQ(cell(2, 2), "8471300000");
  EXPECT_EQ(cell(2, 3), "8471300000");  // the blanks are gone
  EXPECT_EQ(cell(2, 4), "847130000");
  EXPECT_EQ(cell(3, 2), QStringLiteral("Ноутбук"));
  EXPECT_EQ(cell(4, 2), "1,5");  // the layer's text rule: decimal comma
  EXPECT_EQ(cell(5, 2), "1 234.5");
  EXPECT_EQ(cell(6, 2), "05.03.2024");
  EXPECT_EQ(cell(3, 5), "");  // an error value stays empty
  EXPECT_EQ(g.data.inl, 2);
  EXPECT_EQ(g.data.ind, 3);
}

}  // namespace

TEST(ClientBookFiles, XlsxByOpenpyxl) {
  if (!test::haveOpenpyxl()) GTEST_SKIP() << "openpyxl is not installed under /usr/bin/python3";
  QTemporaryDir dir;
  const QString path = dir.path() + "/Счет.xlsx";
  ASSERT_TRUE(test::runPython(QString::fromUtf8(kInvoiceScript), {path}).ok());
  checkInvoice(readClientSheet(path));
}

TEST(ClientBookFiles, XlsByLibreOffice) {
  if (!test::haveOpenpyxl()) GTEST_SKIP() << "openpyxl is not installed under /usr/bin/python3";
  if (!test::haveSoffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  QTemporaryDir dir;
  const QString xlsx = dir.path() + "/invoice.xlsx";
  ASSERT_TRUE(test::runPython(QString::fromUtf8(kInvoiceScript), {xlsx}).ok());
  QString log;
  const QString xls = test::sofficeConvert(xlsx, "xls:MS Excel 97", dir.path() + "/out", &log);
  ASSERT_FALSE(xls.isEmpty()) << log.toStdString();
  checkInvoice(readClientSheet(xls));
}

TEST(ClientBookFiles, TxtAsTabSeparatedText) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/Инвойс 7.txt";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(cp1251::encode(
      QStringLiteral("Код\tОписание\tНетто\r\n8471 30 000 0\tНоутбук\t1.5\r\n0102030405\t=A1\t0012\r\n")));
  f.close();
  const RawSheet s = readClientSheet(path);
  EXPECT_EQ(s.sheetName, QStringLiteral("Инвойс 7"));
  const GridCells g = gridCells(s);
  auto cell = [&](int c, int r) { return g.cells[r * g.colCount + c]; };
  EXPECT_EQ(cell(1, 2), "8471300000");
  EXPECT_EQ(cell(3, 2), "1.5");
  EXPECT_EQ(cell(2, 3), "=A1");   // text, never a formula
  EXPECT_EQ(cell(3, 3), "0012");  // leading zeros stay
  EXPECT_EQ(g.data.inl, 2);
  EXPECT_EQ(g.data.ind, 3);
}

TEST(ClientBookFiles, UnreadableFilesThrowARussianError) {
  QTemporaryDir dir;
  const QString junk = dir.path() + "/junk.xlsx";
  QFile f(junk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("PK\x03\x04 this is no workbook");
  f.close();
  for (const QString& path : {junk, dir.path() + "/missing.xlsx", dir.path() + "/missing.txt"}) {
    try {
      readClientSheet(path);
      ADD_FAILURE() << "no error for " << path.toStdString();
    } catch (const excel::Error& e) {
      EXPECT_FALSE(e.message().isEmpty());
    }
  }
}
