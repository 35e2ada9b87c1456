// Legacy formats through LibreOffice: .xls in, .xls out; an HTML table saved as .xls; the
// message when the converter is missing.
#include <QDir>
#include <QFile>

#include "ExcelTestUtil.h"

using namespace tv::excel;
using tv::excel::test::py;

TEST(ExcelLegacy, XlsInXlsOutKeepsValuesAndFormatting) {
  REQUIRE_OPENPYXL();
  REQUIRE_SOFFICE();
  QTemporaryDir dir;
  QString xlsx = dir.filePath("source.xlsx");
  py(R"PY(
import sys, openpyxl
from openpyxl.styles import Font
wb = openpyxl.Workbook(); ws = wb.active; ws.title = "Счёт"
ws["A1"] = "Код"; ws["A1"].font = Font(bold=True)
ws["A2"] = "8471300000"; ws["B2"] = 12.5
wb.save(sys.argv[1])
)PY",
     {xlsx});
  // The converted file goes to a subdirectory of its own, and an empty path means the conversion
  // failed. The test stops there, since the rest needs the .xls.
  QString xls = tv::test::sofficeConvert(xlsx, "xls:MS Excel 97", dir.filePath("xls"));
  ASSERT_FALSE(xls.isEmpty());
  {
    Workbook book = Workbook::open(xls);
    Worksheet& s = book.sheet(1);
    EXPECT_EQ(s.name(), "Счёт");
    EXPECT_EQ(s.text(2, 1), "8471300000");
    // 12.5 reads as "12,5": text() writes a decimal comma. The code in A2 was stored as a string
    // and must keep all its digits through the conversion.
    EXPECT_EQ(s.text(2, 2), "12,5");
    s.setNumber(2, 3, 7.25);
    // Range(2, 3) is row 2, column 3, the cell the last script reads as C2.
    s.format(Range(2, 3), Format().setBold().thinBorders());
    book.save();  // back to .xls
  }
  QFile f(xls);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The signature shows that save() wrote a compound file again, not an .xlsx package under the
  // .xls name.
  EXPECT_TRUE(f.read(8).startsWith("\xD0\xCF\x11\xE0"));
  f.close();
  // openpyxl does not read .xls, so the saved book is converted once more before it can be
  // checked.
  QString back = tv::test::sofficeConvert(xls, "xlsx", dir.filePath("back"));
  ASSERT_FALSE(back.isEmpty());
  QString out = py(R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(ws.title, ws["A1"].value, ws["A1"].font.b, ws["A2"].value, ws["B2"].value, ws["C2"].value, ws["C2"].font.b, ws["C2"].border.top.style)
)PY",
                   {back});
  EXPECT_TRUE(out.contains("Счёт Код True 8471300000 12.5 7.25 True thin")) << out.toStdString();
}

TEST(ExcelLegacy, HtmlTableSavedAsXls) {
  REQUIRE_SOFFICE();
  QTemporaryDir dir;
  QString path = dir.filePath("report.xls");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The name says .xls but the content is HTML, so the book can open only if the content is taken
  // into account.
  f.write("<html><head><meta charset=\"utf-8\"></head><body><table>"
          "<tr><td>Товар</td><td>Вес</td></tr><tr><td>Болт</td><td>2</td></tr></table></body></html>");
  f.close();
  Workbook book = Workbook::open(path);
  EXPECT_EQ(book.sheet(1).text(1, 1), "Товар");
  EXPECT_EQ(book.sheet(1).text(2, 2), "2");
}

TEST(ExcelLegacy, WithoutTheConverterTheMissingExcelMessage) {
  QTemporaryDir dir;
  QString path = dir.filePath("old.xls");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The signature is enough to mark the file as a legacy one; the 1024 zeros after it hold no
  // workbook.
  f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(1024, '\0'));
  f.close();
  OpenOptions none;
  // The path lies in a fresh temporary directory, so nothing can be there and the result does not
  // depend on LibreOffice being installed.
  none.soffice = dir.filePath("no-soffice-here");
  EXPECT_FALSE(Workbook::canConvertLegacy(none));
  try {
    Workbook::open(path, none);
    // FAIL() records the failure and returns from the test; it throws nothing, so the catch below
    // does not see it.
    FAIL() << "opened without a converter";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "Не установлен MicroSoft ExcelApp");
  }
  // .xlsx needs nothing; saving it as .xls does.
  Workbook book = Workbook::create("Лист1", none);
  book.saveAs(dir.filePath("fine.xlsx"));
  // The save must throw and also leave no file behind that could be taken for a finished one.
  EXPECT_THROW(book.saveAs(dir.filePath("legacy.xls")), Error);
  EXPECT_FALSE(QFile::exists(dir.filePath("legacy.xls")));
}
