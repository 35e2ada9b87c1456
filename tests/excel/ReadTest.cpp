// Reading workbooks written by other programs: values of every kind, the last cell, the
// used block, sheets.
#include <QDir>

#include "ExcelTestUtil.h"

using namespace tv::excel;
using tv::excel::test::py;

namespace {

// A workbook written by openpyxl with a value of each kind on sheet 1.
QString makeKinds(const QString& dir) {
  QString path = QDir(dir).filePath("kinds.xlsx");
  // Each cell is there for one check below. E1 is a date at midnight and F1 the same day at noon,
  // so that dates with and without a time can be compared. B2 is digits stored as a string, whose
  // leading zero must survive. J30 has a fill and no value. wb.active = 1 counts from 0 and so
  // means the second sheet.
  py(R"PY(
import sys, datetime, openpyxl
from openpyxl.styles import PatternFill
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Данные"
ws["A1"] = "Код"
ws["B1"] = 12.5
ws["C1"] = 8471300000
ws["D1"] = True
ws["E1"] = datetime.datetime(2023, 3, 15)
ws["E1"].number_format = "dd.mm.yyyy"
ws["F1"] = datetime.datetime(2023, 3, 15, 12, 0, 0)
ws["F1"].number_format = "dd.mm.yyyy hh:mm"
ws["G1"] = 1234.56789
ws["G1"].number_format = '#,##0.00 "₽"'
ws["H1"] = "#N/A"
ws["I1"] = "  текст с пробелами "
ws["A2"] = "=B1*2"
ws["B2"] = "0102030405"
ws["J30"].fill = PatternFill("solid", fgColor="FFFF00")
ws2 = wb.create_sheet("Второй")
ws2["A1"] = 1
wb.active = 1
wb.save(sys.argv[1])
)PY",
     {path});
  return path;
}

// A package written by hand: rich text with phonetic runs, inline strings, cached formula
// results, shared formulas, a dimension that lies, cells without references.
QString makeRaw(const QString& dir) {
  QString path = QDir(dir).filePath("raw.xlsx");
  // The parts are written by hand because openpyxl would not store them so: it saves no cached
  // results, for one. The dimension claims A1 although F4 is filled. Both cells of row 3 lack a
  // reference and must become A3 and B3. The sheet's target is relative to xl/, while that of the
  // shared strings is an absolute path in the package. Only B2 holds the text of the shared
  // formula; B3 and B4 give just its index.
  py(R"PY(
import sys, zipfile
ct = '''<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>'''
rels = '''<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>'''
wb = '''<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Лист1" sheetId="1" r:id="rId1"/></sheets></workbook>'''
wbrels = '''<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="/xl/sharedStrings.xml"/></Relationships>'''
sst = '''<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="2" uniqueCount="2"><si><r><rPr><b/></rPr><t>Жир</t></r><r><t xml:space="preserve">ный &amp; простой</t></r><rPh sb="0" eb="1"><t>ЖИ</t></rPh><phoneticPr fontId="1"/></si><si><t>line_x000D_break</t></si></sst>'''
sheet = '''<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><dimension ref="A1"/><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>инлайн</t></is></c><c r="C1" t="str"><f>"a"&amp;"b"</f><v>ab</v></c><c r="D1" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="E1" t="b"><v>0</v></c></row>
<row r="2"><c r="A2"><v>1</v></c><c r="B2"><f t="shared" ref="B2:B4" si="0">A2*10</f><v>10</v></c></row>
<row r="3"><c><v>2</v></c><c><f t="shared" si="0"/><v>20</v></c></row>
<row r="4"><c r="A4"><v>3</v></c><c r="B4"><f t="shared" si="0"/><v>30</v></c><c r="F4" t="s"><v>1</v></c></row>
</sheetData></worksheet>'''
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", ct); z.writestr("_rels/.rels", rels); z.writestr("xl/workbook.xml", wb)
    z.writestr("xl/_rels/workbook.xml.rels", wbrels); z.writestr("xl/sharedStrings.xml", sst)
    z.writestr("xl/worksheets/sheet1.xml", sheet)
)PY",
     {path});
  return path;
}

}  // namespace

TEST(ExcelRead, ValuesOfEveryKindFromOpenpyxl) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  Workbook book = Workbook::open(makeKinds(dir.path()));
  EXPECT_EQ(book.sheetCount(), 2);
  EXPECT_EQ(book.sheetNames(), QStringList({"Данные", "Второй"}));
  // Sheet numbers start at 1 here, so openpyxl's active index 1 becomes 2.
  EXPECT_EQ(book.activeSheetIndex(), 2);
  EXPECT_EQ(book.activeSheet().name(), "Второй");
  Worksheet& s = book.sheet(1);
  // The fill-only cell J30 counts; the dimension openpyxl wrote is not what decides.
  EXPECT_EQ(s.lastCell(), (CellRef{30, 10}));
  Block b = s.usedBlock();
  // ASSERT rather than EXPECT: the checks below index up to row 30 and column 10, which makes
  // sense only if the block has that size.
  ASSERT_EQ(b.rows(), 30);
  ASSERT_EQ(b.cols(), 10);
  EXPECT_EQ(b.at(1, 1).text(), "Код");
  EXPECT_EQ(b.at(1, 2).text(), "12,5");
  // The number is above 4294967295, so it does not fit 32 bits. It must come out as plain digits,
  // with neither an exponent nor a decimal part.
  EXPECT_EQ(b.at(1, 3).text(), "8471300000");
  EXPECT_TRUE(b.at(1, 4).isBoolean());
  EXPECT_EQ(b.at(1, 4).text(), "True");
  EXPECT_TRUE(b.at(1, 5).isDate());
  // A date at midnight is written without a time, whatever the cell's format. In the next line
  // noon adds "12:00:00", seconds included, although that format has none.
  EXPECT_EQ(b.at(1, 5).text(), "15.03.2023");
  EXPECT_EQ(b.at(1, 6).text(), "15.03.2023 12:00:00");
  // The value is stored as a plain number; the rouble sign in its number format is what makes it
  // currency. Currency keeps four decimals, so 1234.56789 becomes "1234,5679".
  EXPECT_TRUE(b.at(1, 7).isCurrency());
  EXPECT_EQ(b.at(1, 7).text(), "1234,5679");
  EXPECT_TRUE(b.at(1, 8).isError());
  // text() of an error is empty. The error's name is reached through string(), as the next test
  // does with "#DIV/0!".
  EXPECT_EQ(b.at(1, 8).text(), "");
  EXPECT_EQ(b.at(1, 9).text(), "  текст с пробелами ");
  EXPECT_EQ(s.formula(2, 1), "=B1*2");
  EXPECT_TRUE(b.at(2, 1).isEmpty());  // openpyxl stores no cached result
  EXPECT_EQ(b.at(2, 2).text(), "0102030405");
  // The fill stretches the block to J30 but gives the cell no value.
  EXPECT_TRUE(b.at(30, 10).isEmpty());
  EXPECT_EQ(book.sheet(2).lastCell(), (CellRef{1, 1}));
}

TEST(ExcelRead, RichTextInlineCachedAndSharedFormulas) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  Workbook book = Workbook::open(makeRaw(dir.path()));
  Worksheet& s = book.sheet(1);
  // F4 is row 4, column 6. The part's own dimension, A1, must not limit what is read.
  EXPECT_EQ(s.lastCell(), (CellRef{4, 6}));
  Block b = s.usedBlock();
  EXPECT_EQ(b.at(1, 1).text(), "Жирный & простой");  // runs joined, the phonetic run left out
  EXPECT_EQ(b.at(1, 2).text(), "инлайн");
  EXPECT_EQ(b.at(1, 3).text(), "ab");
  // The part stores the formula without "=" and with "&" escaped; formula() adds the first and
  // undoes the second.
  EXPECT_EQ(s.formula(1, 3), "=\"a\"&\"b\"");
  EXPECT_TRUE(b.at(1, 4).isError());
  EXPECT_EQ(b.at(1, 4).string(), "#DIV/0!");
  EXPECT_EQ(b.at(1, 5).text(), "False");
  EXPECT_EQ(b.at(3, 1).text(), "2");  // a cell without a reference follows the one before
  EXPECT_EQ(b.at(3, 2).text(), "20");
  // B3 stores only the index of the shared formula. Its text comes from the one at B2, A2*10, with
  // the relative reference moved down one row to A3. B4 lies two rows down and so gives A4*10.
  EXPECT_EQ(s.formula(3, 2), "=A3*10");
  EXPECT_EQ(s.formula(4, 2), "=A4*10");
  // "_x000D_" is the escape that spreadsheet files use for a carriage return, and it must be
  // decoded to that one character.
  EXPECT_EQ(b.at(4, 6).text(), "line\rbreak");
}

TEST(ExcelRead, EmptySheetIsOneEmptyCell) {
  Workbook book = Workbook::create("Пустой");
  Block b = book.sheet(1).usedBlock();
  // An empty sheet still gives a 1 × 1 block, so callers may read at(1, 1) without testing for
  // emptiness first.
  EXPECT_EQ(b.rows(), 1);
  EXPECT_EQ(b.cols(), 1);
  EXPECT_TRUE(b.at(1, 1).isEmpty());
  // The book has one sheet, and a number past the last one throws rather than adding a sheet.
  EXPECT_THROW(book.sheet(2), Error);
}

TEST(ExcelRead, SharedFormulasReadChangedAndSavedStayEachCellsOwn) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  const QString out = dir.filePath("saved.xlsx");
  {
    Workbook book = Workbook::open(makeRaw(dir.path()));
    Worksheet& s = book.sheet(1);
    // arg() replaces both "%1" at once, so r = 2 gives "=B2+A2". The Value is the result to be
    // stored with the formula; it is simply r here, as only formula texts are compared below.
    for (int r = 2; r <= 4; ++r) s.setFormula(r, 3, QStringLiteral("=B%1+A%1").arg(r), Value::number(r));
    // B3 is the middle cell of the shared range B2:B4. Changing it must leave B2 as it was, and B4
    // must still read A4*10 although its own cell held nothing but the index.
    s.setFormula(3, 2, "=A3*100", Value::number(200));  // one cell of the shared formula changed
    book.saveAs(out);
  }
  const QString got = py(R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for ref in ["B2", "B3", "B4", "C1", "C2", "C3", "C4", "D1"]:
    print(ref, ws[ref].value)
)PY",
                         {out});
  // openpyxl returns formulas here, not results. The whole output is compared, so C1 and D1, which
  // nobody set, are checked along with the changed cells.
  EXPECT_EQ(got.toStdString(),
            "B2 =A2*10\nB3 =A3*100\nB4 =A4*10\nC1 =\"a\"&\"b\"\nC2 =B2+A2\nC3 =B3+A3\nC4 =B4+A4\nD1 =1/0\n");
  // The saved file is read by this library too, since a file that openpyxl accepts could still be
  // misread here. B4 is the shared cell after the changed one.
  Workbook again = Workbook::open(out);
  EXPECT_EQ(again.sheet(1).formula(4, 2), "=A4*10");
  EXPECT_EQ(again.sheet(1).formula(4, 3), "=B4+A4");
}

namespace {

// Sheets of a few MB, unpacked while they are read: shared and inline texts of two-byte
// letters cut anywhere by the pieces, rows without cells after the last full one, parts
// of the sheet after sheetData; one with a cell broken far into it, one whose packed
// bytes are damaged there.
const char* const kBigSheets = R"PY(
import sys, os, zipfile
out, rows = sys.argv[1], 60000
M = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
ct = ('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/></Types>')
top = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
       '<Relationship Id="rId1" Type="' + REL + 'officeDocument" Target="xl/workbook.xml"/></Relationships>')
wb = ('<?xml version="1.0"?><workbook ' + M + ' xmlns:r="' + REL[:-1] + '"><sheets>'
      '<sheet name="Б" sheetId="1" r:id="rId1"/></sheets></workbook>')
wbrels = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
          '<Relationship Id="rId1" Type="' + REL + 'worksheet" Target="worksheets/sheet1.xml"/>'
          '<Relationship Id="rId2" Type="' + REL + 'sharedStrings" Target="sharedStrings.xml"/></Relationships>')
sst = ('<?xml version="1.0"?><sst ' + M + '>' + "".join('<si><t>строка №%d</t></si>' % i for i in range(500)) + '</sst>')
body = "".join('<row r="%d"><c r="A%d"><v>%d</v></c><c r="B%d" t="s"><v>%d</v></c>'
               '<c r="C%d" t="inlineStr"><is><t>текст &amp; %d</t></is></c></row>' % (r, r, r, r, r % 500, r, r)
               for r in range(1, rows + 1))
empty = '<row r="%d" ht="30" customHeight="1"/><row r="%d" ht="31" customHeight="1"/>' % (rows + 1, rows + 2)
tail = '<mergeCells count="1"><mergeCell ref="D1:E2"/></mergeCells><pageMargins left="0.7"/>'
sheet = '<?xml version="1.0"?><worksheet ' + M + '><sheetData>' + body + empty + '</sheetData>' + tail + '</worksheet>'
def write(name, text, damage=False):
    path = os.path.join(out, name + ".xlsx")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for n, data in (("[Content_Types].xml", ct), ("_rels/.rels", top), ("xl/workbook.xml", wb),
                        ("xl/_rels/workbook.xml.rels", wbrels), ("xl/sharedStrings.xml", sst),
                        ("xl/worksheets/sheet1.xml", text)):
            z.writestr(n, data)
    if damage:
        with zipfile.ZipFile(path) as z:
            info = z.getinfo("xl/worksheets/sheet1.xml")
        data = bytearray(open(path, "rb").read())
        start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
        at = start + info.compress_size * 2 // 3
        data[at:at + 64] = b"\xff" * 64
        open(path, "wb").write(bytes(data))
write("big", sheet)
mid = sheet.index('<row r="%d">' % (rows * 2 // 3))
write("big-broken", sheet[:mid] + '<row r="1"><c r="A1"><v>1</c></row>' + sheet[mid:])
write("big-damaged", sheet, damage=True)
)PY";

}  // namespace

TEST(ExcelRead, ABigSheetIsReadWhileUnpackedExactlyAndSavedWhole) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  // One run of the script writes all three books into the directory. For "big-broken" it puts a
  // row with an unclosed <v> before row 40000. For "big-damaged" it overwrites 64 packed bytes two
  // thirds of the way through the sheet's data, which start after the 30-byte local header, the
  // name and the extra field. The zip directory stays intact, so the trouble shows only when the
  // sheet is unpacked.
  py(kBigSheets, {dir.path()});
  // Must equal the row count in kBigSheets; every expected value below is worked out from it.
  const int rows = 60000;
  Workbook b = Workbook::open(dir.filePath("big.xlsx"));
  const Worksheet& s = b.sheet(1);
  // Rows 60001 and 60002 exist in the sheet but have only a height and no cells, so they do not
  // move the last cell.
  EXPECT_EQ(s.lastCell().row, rows);
  EXPECT_EQ(s.lastCell().col, 3);
  int seen = 0, wrong = 0;
  s.forEachValue([&](int r, int c, const Value& v) {
    ++seen;
    // The expected text is rebuilt from the position, as the script made it. Column 2 cycles
    // through 500 shared strings: row 1234 gives "строка №234" and row 60000 gives "строка №0".
    const QString want = c == 1 ? QString::number(r)
                         : c == 2 ? QStringLiteral("строка №%1").arg(r % 500)
                                  : QStringLiteral("текст & %1").arg(r);
    // wrong counts each mismatch, but only the first four are printed, so one fault repeated over
    // 180000 cells does not flood the log. The increment sits behind && and runs only when the
    // texts differ.
    if (v.text() != want && ++wrong < 5) ADD_FAILURE() << r << ":" << c << " " << v.text().toStdString();
  });
  // The loop checks only the values it is handed, so a skipped cell would go unnoticed without
  // this count of 3 × 60000 = 180000.
  EXPECT_EQ(seen, 3 * rows);
  EXPECT_EQ(wrong, 0);

  // Saved with one cell changed: the rows without cells and what follows sheetData stay.
  b.sheet(1).setNumber(1, 1, 7);
  const QString out = dir.filePath("saved.xlsx");
  b.saveAs(out);
  // The XML itself is read, because row heights and the order of elements do not show in cell
  // values. 60002 rows are the 60000 with cells plus the two without. trimmed() drops the line end
  // that print adds.
  EXPECT_EQ(py(R"PY(
import sys, zipfile
x = zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml").decode()
print(x.count("<row "), '<row r="60002" ht="31" customHeight="1"/>' in x, '<mergeCell ref="D1:E2"/>' in x,
      "</sheetData><mergeCells" in x, 'текст &amp; 59999' in x)
)PY",
               {out})
                .trimmed(),
            "60002 True True True True");
  Workbook again = Workbook::open(out);
  EXPECT_EQ(again.sheet(1).value(1, 1).text(), "7");
  EXPECT_EQ(again.sheet(1).value(rows, 3).text(), QStringLiteral("текст & %1").arg(rows));
  // (60000 - 1) % 500 = 499, the last of the shared strings, so the indexes still match after the
  // save.
  EXPECT_EQ(again.sheet(1).value(rows - 1, 2).text(), QStringLiteral("строка №%1").arg((rows - 1) % 500));
}

TEST(ExcelRead, ABigSheetBrokenOrDamagedFarIntoItFailsEachTimeAsDamaged) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  py(kBigSheets, {dir.path()});
  for (const char* name : {"big-broken", "big-damaged"}) {
    // Opening is outside the try: both books must open, as their workbook part is sound and only
    // the sheet is spoilt. An Error thrown here fails the test.
    Workbook b = Workbook::open(dir.filePath(QString::fromLatin1(name) + ".xlsx"));
    // The second attempt uses the same Workbook. A failed read must not leave a half-read sheet
    // that the next call would take for a complete one.
    for (int attempt = 0; attempt < 2; ++attempt) {
      QString err;
      try {
        // Finding the last cell means reading through all the rows, so this call is enough to
        // reach the spoilt place.
        b.sheet(1).lastCell();
      } catch (const Error& e) {
        err = e.message();
      }
      EXPECT_TRUE(err.contains(QStringLiteral("повреждён"))) << name << " " << attempt << ": " << err.toStdString();
    }
  }
}
