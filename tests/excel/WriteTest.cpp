// What the layer writes, read back by openpyxl and LibreOffice.
#include <QDir>
#include <QFile>
#include <thread>

#include "ExcelTestUtil.h"

using namespace tv::excel;
using tv::excel::test::py;

// Writes one cell of each kind, then checks the file with three readers: openpyxl for what is
// stored, LibreOffice for what the formula gives when calculated, and the layer itself for what it
// reads back.
TEST(ExcelWrite, ValuesFormatsAndFormulasReadBackByOpenpyxlAndLibreOffice) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  QString path = dir.filePath("out.xlsx");
  {
    Workbook book = Workbook::create("Расчёт");
    Worksheet& s = book.sheet(1);
    // Comes before the cells are written: setEntered into A2 below depends on the column already
    // being "@" to keep "0102" a text.
    s.formatColumns(1, 1, Format().setNumberFormat("@"));
    // E3 gets only a text later and no format of its own, so the wrap found on it must have come
    // from this column format.
    s.formatColumns(5, 5, Format().setWrapText());
    s.setText(1, 1, "0102030405");
    s.setText(1, 2, "=SUM(A1)");  // a text, never a formula
    s.setNumber(1, 3, 12.5);
    s.setEntered(2, 1, "0102");  // "@" column: stays text
    // Entered text is read in the Russian manner: the space groups thousands and the comma is the
    // decimal sign, giving the number 1234.5.
    s.setEntered(2, 2, "1 234,5");
    // A leading zero marks a code, not a number, so this stays a text even in a column without the
    // "@" format.
    s.setEntered(2, 3, "0123");
    // Digits with spaces that do not mark groups of three: unlike "1 234,5" it must stay a text,
    // spaces included.
    s.setEntered(2, 4, "8471 30 000 0");
    s.setNumber(3, 2, 2);
    s.setNumber(3, 3, 3);
    s.setFormula(3, 4, "=B3*C3+B2", Value::number(999));  // a stale cached value on purpose
    s.setText(3, 5, "перенос в столбце");
    s.setValue(4, 1, Value::date(QDateTime(QDate(2026, 12, 20), QTime(0, 0))));
    // The range is given as row, column, row, column, so this is B3:D3. The font, fill and border
    // checks look at C3 in its middle; D3 shows that the number format also reached the formula
    // cell.
    s.format(Range(3, 2, 3, 4),
             Format().setNumberFormat("0.00").setBold().setFontColor(QColor(255, 0, 0)).setFontSize(14)
                 .setFillColor(fromExcelColor(4678655)).thinBorders());
    s.setColumnWidth(2, 20);
    book.saveAs(path);
  }
  // The workbook is loaded without data_only, so D3 prints as its formula and not as the cached
  // 999. The printed data type is what tells the text "=SUM(A1)" (s) from a real formula (f).
  QString out = py(R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
def show(ref):
    c = ws[ref]
    print(ref, repr(c.value), c.data_type, c.number_format)
for ref in ["A1", "B1", "C1", "A2", "B2", "C2", "D2", "D3", "E3", "A4"]:
    show(ref)
c = ws["C3"]
print("font", c.font.b, c.font.color.rgb, c.font.sz)
print("fill", c.fill.fill_type, c.fill.fgColor.rgb)
print("border", c.border.left.style, c.border.right.style, c.border.top.style, c.border.bottom.style)
print("wrap", ws["E3"].alignment.wrap_text)
print("width", round(ws.column_dimensions["B"].width, 2))
)PY",
                   {path});
  EXPECT_TRUE(out.contains("A1 '0102030405' s @")) << out.toStdString();
  EXPECT_TRUE(out.contains("B1 '=SUM(A1)' s")) << out.toStdString();
  EXPECT_TRUE(out.contains("C1 12.5 n General")) << out.toStdString();
  EXPECT_TRUE(out.contains("A2 '0102' s @")) << out.toStdString();
  EXPECT_TRUE(out.contains("B2 1234.5 n")) << out.toStdString();
  EXPECT_TRUE(out.contains("C2 '0123' s")) << out.toStdString();
  EXPECT_TRUE(out.contains("D2 '8471 30 000 0' s")) << out.toStdString();
  EXPECT_TRUE(out.contains("D3 '=B3*C3+B2' f 0.00")) << out.toStdString();
  EXPECT_TRUE(out.contains("A4 datetime.datetime(2026, 12, 20, 0, 0) d")) << out.toStdString();
  EXPECT_TRUE(out.contains("font True FFFF0000 14")) << out.toStdString();
  // fromExcelColor takes red from the lowest byte: 4678655 is 0x4763FF, so red is FF, green 63 and
  // blue 47. The file holds them the other way round, after an opaque alpha: FFFF6347.
  EXPECT_TRUE(out.contains("fill solid FFFF6347")) << out.toStdString();
  EXPECT_TRUE(out.contains("border thin thin thin thin")) << out.toStdString();
  EXPECT_TRUE(out.contains("wrap True")) << out.toStdString();
  // The stored width is more than the 20 asked for: 20 + 5/7 is 20.714, which the script rounds to
  // 20.71.
  EXPECT_TRUE(out.contains("width 20.71")) << out.toStdString();

  // LibreOffice recalculates: 2*3 + 1234.5.
  REQUIRE_SOFFICE();
  QString csv = tv::test::sofficeCsv(path, dir.filePath("csv"));
  EXPECT_TRUE(csv.contains("1240.5")) << csv.toStdString();
  // The cached 999 must be gone from the calculated sheet; finding it would mean that LibreOffice
  // trusted the stored value and did not recalculate on load.
  EXPECT_FALSE(csv.contains("999")) << csv.toStdString();
  EXPECT_TRUE(csv.startsWith("0102030405,=SUM(A1),12.5")) << csv.toStdString();

  // And we read back what we wrote.
  Workbook again = Workbook::open(path);
  Worksheet& s = again.sheet(1);
  EXPECT_EQ(s.text(1, 1), "0102030405");
  // The layer does not calculate: for a formula cell it returns the value stored beside the
  // formula, here the 999 given when it was written.
  EXPECT_EQ(s.text(3, 4), "999");
  EXPECT_EQ(s.text(4, 1), "20.12.2026");
  EXPECT_EQ(s.numberFormat(9, 1), "@");  // the column's format, for cells to come
}

// Inserting rows has to move everything that refers to cells below or across them. Three rows go
// in under row 2, so the old row 3 ends at 6, the sum at C7, the total at row 8 and the link at
// A9.
TEST(ExcelWrite, InsertedRowCopiesKeepMergesPrintAreaAndGrowTheSum) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  QString path = dir.filePath("template.xlsx");
  // Row 2 carries the style, height, formula and one-row merge to be copied. The ranges C2:C3 and
  // A2:A3 span the insertion point and must grow, while the rows beneath are there to be shifted.
  py(R"PY(
import sys, openpyxl
from openpyxl.styles import Border, Side, Font
from openpyxl.formatting.rule import CellIsRule
from openpyxl.worksheet.datavalidation import DataValidation
wb = openpyxl.Workbook(); ws = wb.active; ws.title = "Запрос"
ws.append(["№", "Код", "Цена", "Прим"])
ws.append([1, "0101", 10, None])
ws.append([2, "0202", 20, None])
thin = Side(style="thin")
for c in ws[2]: c.border = Border(left=thin, right=thin, top=thin, bottom=thin); c.font = Font(italic=True)
ws.row_dimensions[2].height = 30
ws["C4"] = "=SUM(C2:C3)"
ws["F2"] = "=C2*2"
ws.merge_cells("A5:D5"); ws["A5"] = "Итого"
ws.merge_cells("D2:E2")
ws.conditional_formatting.add("C2:C3", CellIsRule(operator="greaterThan", formula=["15"], font=Font(bold=True)))
dv = DataValidation(type="whole"); ws.add_data_validation(dv); dv.add("A2:A3")
ws["A6"].hyperlink = "https://example.invalid/"
ws.print_area = "A1:E5"
s2 = wb.create_sheet("Свод"); s2["A1"] = "='Запрос'!C4"
wb.save(sys.argv[1])
)PY",
     {path});
  {
    Workbook book = Workbook::open(path);
    Worksheet& s = book.sheet(1);
    // Each call puts a copy of row r under it, and the next call copies that copy. After r = 2, 3
    // and 4 the copies are rows 3 to 5 and the template's second data row has moved from 3 to 6.
    for (int r = 2; r <= 4; ++r) s.insertRowCopy(r);  // rows 2..5 carry row 2's format
    // Row 5 is the last of the copies; only its text is replaced, so the italic font and the thin
    // border checked on B5 below must survive the write.
    s.setText(5, 2, "0505");
    book.save();
  }
  QString out = py(R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1]); ws = wb["Запрос"]
print("sum", ws["C7"].value)
print("copy", ws["F5"].value, ws["B5"].value, ws["B5"].font.i, ws["B5"].border.left.style, ws.row_dimensions[5].height)
print("merged", sorted(str(r) for r in ws.merged_cells.ranges))
print("print", ws.print_area)
print("cf", [str(r.sqref) for r in ws.conditional_formatting])
print("dv", [str(d.sqref) for d in ws.data_validations.dataValidation])
print("link", [h.ref for h in ws._hyperlinks] if ws._hyperlinks else [c.coordinate for row in ws.iter_rows() for c in row if c.hyperlink])
print("other", wb["Свод"]["A1"].value)
print("last", ws.max_row, ws["A8"].value)
)PY",
                   {path});
  // The sum grows because its end moved with the old row 3 to row 6 while its start in row 2
  // stayed put.
  EXPECT_TRUE(out.contains("sum =SUM(C2:C6)")) << out.toStdString();
  // F2 held "=C2*2"; in the copy the relative reference follows its own row, giving C5 in row 5.
  // Height 30 comes from the copied row.
  EXPECT_TRUE(out.contains("copy =C5*2 0505 True thin 30")) << out.toStdString();
  EXPECT_TRUE(out.contains("'A8:D8'")) << out.toStdString();
  // The merge inside the copied row is repeated for each copy, while the merge of the total row
  // above is only moved.
  for (const char* m : {"'D2:E2'", "'D3:E3'", "'D4:E4'", "'D5:E5'"}) EXPECT_TRUE(out.contains(m)) << m << out.toStdString();
  EXPECT_TRUE(out.contains("$A$1:$E$8")) << out.toStdString();
  EXPECT_TRUE(out.contains("cf ['C2:C6']")) << out.toStdString();
  EXPECT_TRUE(out.contains("dv ['A2:A6']")) << out.toStdString();
  EXPECT_TRUE(out.contains("A9")) << out.toStdString();
  // The reference stands on another sheet, so an insertion has to reach the formulas of the whole
  // workbook and not just those of the changed sheet.
  EXPECT_TRUE(out.contains("other ='Запрос'!C7")) << out.toStdString();
  EXPECT_TRUE(out.contains("last 9 Итого")) << out.toStdString();
}

// Edits one sheet of a workbook with a chart, a defined name and an image, and compares the
// packages part by part. Only the parts the edit touches may differ.
TEST(ExcelWrite, UntouchedPartsKeptByteForByte) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  QString src = dir.filePath("rich.xlsx"), dst = dir.filePath("edited.xlsx");
  py(R"PY(
import sys, zipfile, openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.workbook.defined_name import DefinedName
wb = openpyxl.Workbook(); ws = wb.active; ws.title = "Данные"
for i in range(1, 6): ws.append([i, i * i])
ch = BarChart(); ch.add_data(Reference(ws, min_col=2, min_row=1, max_row=5)); ws.add_chart(ch, "D2")
wb.create_sheet("Второй")["A1"] = "x"
wb.create_sheet("Третий")["B2"] = 3
wb.defined_names.append(DefinedName("Квадраты", attr_text="'Данные'!$B$1:$B$5"))
wb.save(sys.argv[1])
# An image part and its drawing relationship added by hand (no imaging library needed).
png = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                    "1f15c4890000000d49444154789c6360000002000154a24f5d0000000049454e44ae426082")
with zipfile.ZipFile(sys.argv[1], "a") as z:
    z.writestr("xl/media/image1.png", png)
)PY",
     {src});
  {
    Workbook book = Workbook::open(src);
    book.sheet(1).setNumber(6, 1, 6);
    // The border needs a cell style the workbook does not have yet, which is why xl/styles.xml is
    // expected among the changed parts next to the sheet.
    book.sheet(1).format(Range(6, 1), Format().thinBorders());
    book.saveAs(dst);
  }
  // read() gives the unpacked bytes, so the comparison is of the contents of the parts; a
  // different compression of the same bytes does not count as a change.
  QString out = py(R"PY(
import sys, zipfile
a = zipfile.ZipFile(sys.argv[1]); b = zipfile.ZipFile(sys.argv[2])
na, nb = set(a.namelist()), set(b.namelist())
print("missing", sorted(na - nb), "extra", sorted(nb - na))
for n in sorted(na & nb):
    if a.read(n) != b.read(n): print("changed", n)
)PY",
                   {src, dst});
  // The names are compared in both directions: a part lost on saving and a part added without need
  // fail alike.
  EXPECT_TRUE(out.contains("missing [] extra []")) << out.toStdString();
  QStringList changed;
  for (const QString& line : out.split('\n'))
    if (line.startsWith("changed ")) changed << line.mid(8);
  changed.sort();
  // No formula was written or moved: the workbook part (its recalculation flag) stays.
  EXPECT_EQ(changed, QStringList({"xl/styles.xml", "xl/worksheets/sheet1.xml"}));
  QString check = py(R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print(wb.sheetnames, wb["Данные"]["A6"].value, wb.defined_names["Квадраты"].attr_text)
)PY",
                     {dst});
  EXPECT_TRUE(check.contains("['Данные', 'Второй', 'Третий'] 6 'Данные'!$B$1:$B$5")) << check.toStdString();
}

// A save that fails must leave no trace: the old file keeps its bytes, no temporary file stays in
// the folder, and the book keeps its path and its unsaved change.
TEST(ExcelWrite, FailedSaveLeavesTheOldFileWhole) {
  QTemporaryDir dir;
  QString path = dir.filePath("book.xlsx");
  Workbook book = Workbook::create();
  book.sheet(1).setText(1, 1, "старое");
  book.saveAs(path);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray before = f.readAll();
  f.close();
  // The target is a folder in the way: the rename fails, the temporary file goes.
  QDir(dir.path()).mkdir("busy.xlsx");
  // With a file inside, the folder cannot give way to the rename as an empty one might. The QFile
  // is a temporary object, so the file is closed again at the end of the statement.
  QFile(dir.filePath("busy.xlsx/keep")).open(QIODevice::WriteOnly);
  book.sheet(1).setText(1, 1, "новое");
  EXPECT_THROW(book.saveAs(dir.filePath("busy.xlsx")), Error);
  // Here the failure comes earlier than in the case above: the folder is missing, so there is no
  // place even for the temporary file.
  EXPECT_THROW(book.saveAs(dir.filePath("no/such/folder/x.xlsx")), Error);
  // Hidden files are listed because the temporary names start with a dot; without that flag a
  // leftover would go unnoticed. Folders are not listed, so busy.xlsx does not appear.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"book.xlsx"}));
  QFile g(path);
  ASSERT_TRUE(g.open(QIODevice::ReadOnly));
  EXPECT_EQ(g.readAll(), before);
  // Had a failed saveAs moved the book to its new path, this save would go to the busy folder and
  // throw.
  book.save();  // still belongs to book.xlsx
  EXPECT_EQ(Workbook::open(path).sheet(1).text(1, 1), "новое");
}

// Each thread has its own books and its own file, so anything that breaks here comes from state
// the workbooks share inside the layer.
TEST(ExcelWrite, WorkbooksOnSeveralThreadsAtOnce) {
  QTemporaryDir dir;
  std::vector<std::thread> threads;
  // The threads only count their successes and the main thread does the check after the joins. The
  // counter is atomic because all four may raise it at once.
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      QString p = dir.filePath(QString("t%1.xlsx").arg(t));
      Workbook b = Workbook::create();
      // The values depend on the thread, so data mixed up between books shows: cell A500 is 500 in
      // thread 1 and 1500 in thread 3.
      for (int r = 1; r <= 500; ++r) b.sheet(1).setNumber(r, 1, r * t);
      b.addSheet("Ещё").setText(1, 1, "x");
      b.saveAs(p);
      Workbook c = Workbook::open(p);
      if (c.sheet(1).usedBlock().at(500, 1).toDouble() == 500.0 * t && c.sheet("Ещё").text(1, 1) == "x") ++good;
    });
  // Joined before anything is checked: the lambdas hold references to dir and good, and destroying
  // a thread that is still joinable ends the program.
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 4);
}

// A sheet of several megabytes with prefixed elements is read a window at a time and
// written back in pieces; the rows that straddle the windows, the parts of the sheet
// after its cells, and a second save of the unchanged sheet all come out whole.
TEST(ExcelWrite, BigPrefixedSheetReadInWindowsAndWrittenInPieces) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  QString src = dir.filePath("big.xlsx"), dst = dir.filePath("big-out.xlsx");
  // The package is put together by hand to get the "x:" prefix on every sheet element and the
  // texts inline in their cells. The dimension says A1 although there are 40000 rows, so the last
  // cell has to be found from the cells. The varying length of column C makes the rows unequal, so
  // window edges fall at different places within them.
  py(R"PY(
import sys, zipfile
ns = 'xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
rows = "".join('<x:row r="%d"><x:c r="A%d" t="inlineStr"><x:is><x:t>стр %d &amp; ко</x:t></x:is></x:c><x:c r="B%d"><x:v>%s</x:v></x:c><x:c r="C%d" t="inlineStr"><x:is><x:t>%s</x:t></x:is></x:c></x:row>'
               % (r, r, r, r, r * 0.5, r, "повтор" if r % 2 else "x" * (r % 300)) for r in range(1, 40001))
sheet = ('<?xml version="1.0" encoding="UTF-8"?><x:worksheet ' + ns + '><x:dimension ref="A1"/><x:sheetData>' + rows +
         '</x:sheetData><x:mergeCells count="1"><x:mergeCell ref="D1:E2"/></x:mergeCells></x:worksheet>')
ct = '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>'
rels = '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>'
wb = '<?xml version="1.0"?><x:workbook ' + ns + '><x:sheets><x:sheet name="Big" sheetId="1" r:id="rId1"/></x:sheets></x:workbook>'
wbrels = '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>'
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", ct); z.writestr("_rels/.rels", rels); z.writestr("xl/workbook.xml", wb)
    z.writestr("xl/_rels/workbook.xml.rels", wbrels); z.writestr("xl/worksheets/sheet1.xml", sheet)
)PY",
     {src});
  // Run on the source and again on the saved copy; c1 is the text expected in C1, the one cell
  // whose final text differs between them. The lambda returns nothing, as ASSERT_EQ requires, and
  // a failed assertion leaves only the lambda.
  auto check = [](Worksheet& s, const QString& c1) {
    ASSERT_EQ(s.lastCell(), (CellRef{40000, 3}));
    Block b = s.usedBlock();
    // Wrong rows are counted, so a fault that hits thousands of them gives one failure and not
    // thousands of messages.
    int bad = 0;
    for (int r = 1; r <= 40000; ++r) {
      // Mirrors the generator: odd rows hold the repeated word, even ones r % 300 letters x. Row
      // 302 has two of them, and row 600 has none and must read as empty.
      QString c = r == 1 ? c1 : r % 2 ? QStringLiteral("повтор") : QString(r % 300, QLatin1Char('x'));
      // The source holds "&amp;", so a match also proves the entity is decoded once. Halves are
      // exact in a double, which makes the plain != sound.
      if (b.at(r, 1).text() != QStringLiteral("стр %1 & ко").arg(r) || b.at(r, 2).toDouble() != r * 0.5 ||
          b.at(r, 3).text() != c)
        ++bad;
    }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(s.mergedRanges(), QStringList({"D1:E2"}));
  };
  {
    Workbook book = Workbook::open(src);
    // Checked before any edit, so a failure here lies in the reading of the source and not in the
    // writing.
    check(book.sheet(1), "повтор");
    book.sheet(1).setText(1, 3, "новое");
    book.sheet(1).setText(3, 3, "иное");  // an equal text of other cells stays theirs
    // C3 ends with the text it began with, so the check after reopening expects a change in C1
    // alone.
    book.sheet(1).setText(3, 3, "повтор");
    book.saveAs(dst);
    // Goes to dst, the path the book took in saveAs; the file reopened below is therefore the
    // result of this second save.
    book.save();  // the sheet unchanged since: written again from the same cells
  }
  Workbook again = Workbook::open(dst);
  check(again.sheet(1), "новое");
  // A second reader, so that a mistake made alike in the layer's writing and reading does not
  // cancel itself out. B39999 is 39999 * 0.5 = 19999.5, and C5 shows that the edits of C3 left its
  // equal text alone.
  QString out = py(R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(ws.max_row, ws["A40000"].value, ws["B39999"].value, ws["C1"].value, ws["C5"].value, [str(m) for m in ws.merged_cells.ranges])
)PY",
                   {dst});
  EXPECT_EQ(out.trimmed(), "40000 стр 40000 & ко 19999.5 новое повтор ['D1:E2']");
}
