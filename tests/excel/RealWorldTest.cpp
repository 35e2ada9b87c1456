// Workbooks as other programs write them: line breaks in cell texts, sheet entries
// without a part, blank cells, default-password files, pre-release packages, and saves
// that change nothing but what the program set.
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "ExcelTestUtil.h"

using namespace tv::excel;
using tv::excel::test::py;

namespace {

// One package per case (argv[1]) at argv[2]: a sheet with the case's cells, shared
// strings and workbook.
const char* const kBuild = R"PY(
import sys, zipfile
case, path = sys.argv[1], sys.argv[2]
M = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
texts = ["a\r\nb", "a\rb", "a&#13;&#10;b", "a_x000D_b", "a&#13;\nb", "a_x000D_\r\nb"]
sst = '<sst ' + M + '>' + "".join("<si><t>%s</t></si>" % t for t in texts) + '<si><t>x</t></si><si><t/></si></sst>'
sheets = [("S", "rId1")]
active = 0
if case == "breaks":
    cells = "".join('<row r="%d"><c r="A%d" t="inlineStr"><is><t>%s</t></is></c><c r="B%d" t="s"><v>%d</v></c></row>'
                    % (i + 1, i + 1, t, i + 1, i) for i, t in enumerate(texts))
    cells += ('<row r="7"><c r="A7" t="inlineStr"><is><r><rPr><b/></rPr><t>жир</t></r><r><t xml:space="preserve"> ный</t>'
              '</r></is></c></row>')
elif case == "blank":
    cells = ('<row r="1"><c r="A1" s="0"/><c r="B1" t="inlineStr"/><c r="C1" t="str"/><c r="D1" t="e"/>'
             '<c r="E1" t="inlineStr"><is/></c><c r="F1" t="inlineStr"><is><t/></is></c><c r="G1" t="s"/>'
             '<c r="H1"><v>5</v></c><c r="I1" t="s"><v>7</v></c><c r="J1" t="inlineStr"><is><t></t></is></c>'
             '<c r="K1" s="0" t="inlineStr"><is><r><t/></r></is></c></row>')
elif case == "formulas":
    cells = '<row r="1"><c r="A1"><v>2</v></c><c r="B1"><f>A1*2</f><v>4</v></c></row>'
else:
    cells = '<row r="1"><c r="A1"><v>1</v></c></row>'
if case == "nopart":
    sheets = [("S", "rId1"), ("Удалённый", ""), ("T", "rId1x")]
    active = 2
wb = ('<workbook ' + M + ' ' + R + '><bookViews><workbookView activeTab="%d"/></bookViews><sheets>' % active +
      "".join('<sheet name="%s" sheetId="%d" r:id="%s"/>' % (n, k + 1, i) for k, (n, i) in enumerate(sheets)) +
      '</sheets></workbook>')
if case == "prerelease":
    wb = wb.replace("spreadsheetml/2006/main", "spreadsheetml/2006/5/main")
sheet = '<worksheet ' + M + '><sheetData>' + cells + '</sheetData></worksheet>'
with zipfile.ZipFile(path, "w") as z:
    z.writestr("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>')
    z.writestr("_rels/.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + REL + 'officeDocument" Target="xl/workbook.xml"/></Relationships>')
    z.writestr("xl/workbook.xml", wb)
    z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="' + REL + 'worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId1x" Type="' + REL + 'worksheet" Target="worksheets/sheet2.xml"/><Relationship Id="rId2" Type="' + REL + 'sharedStrings" Target="sharedStrings.xml"/></Relationships>')
    z.writestr("xl/worksheets/sheet1.xml", sheet)
    z.writestr("xl/worksheets/sheet2.xml", '<worksheet ' + M + '><sheetData><row r="1"><c r="A1"><v>2</v></c></row></sheetData></worksheet>')
    z.writestr("xl/sharedStrings.xml", sst)
)PY";

// The texts of A1:B7 as openpyxl reads them, one repr a line.
const char* const kTexts = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
for r in range(1, 8):
    print(repr(ws.cell(r, 1).value), repr(ws.cell(r, 2).value))
)PY";

// The case name is both the script's argument and the file name. Building the same case again in
// the same directory replaces the file, so a test can start afresh from an unchanged book.
QString build(const QTemporaryDir& dir, const char* which) {
  QString path = dir.filePath(QString::fromLatin1(which) + ".xlsx");
  py(kBuild, {which, path});
  return path;
}

// Gives the message of the Error from opening or from reading the first sheet, or an empty string
// if both succeed. The options let a test name a converter that does not exist.
QString errorOf(const QString& path, const OpenOptions& o = {}) {
  try {
    Workbook b = Workbook::open(path, o);
    b.sheet(1).usedBlock();
  } catch (const Error& e) {
    return e.message();
  }
  return QString();
}

// Returns the workbook part as raw XML, so that a test can look for a single attribute just as the
// save wrote it.
QString workbookPart(const QString& path) {
  return py("import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).read('xl/workbook.xml').decode())",
            {path});
}

}  // namespace

TEST(ExcelRealWorld, LineBreaksReadAsExcelShowsThemAndUntouchedCellsStayOnSave) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  const QString path = build(dir, "breaks");
  // Taken before the book is changed. Comparing openpyxl's reading before and after the save
  // leaves out of account how openpyxl itself treats line breaks.
  const QString before = py(kTexts, {path});
  // XML's line-end rule for literal CR LF and CR; character references and "_x000D_" are
  // what they say. Inline and shared strings alike.
  const char* const expected[] = {"a\nb", "a\nb", "a\r\nb", "a\rb", "a\r\nb", "a\r\nb"};
  {
    Workbook book = Workbook::open(path);
    Worksheet& s = book.sheet(1);
    // Row r holds texts[r - 1] twice: inline in column A and as shared string r - 1 in column B.
    // Row 6 needs both rules: in "a_x000D_\r\nb" the literal CR LF first becomes LF, then the
    // escape becomes CR, which gives "a\r\nb". Row 3 reaches the same text by character
    // references, which the line-end rule does not touch.
    for (int r = 1; r <= 6; ++r) {
      EXPECT_EQ(s.text(r, 1).toStdString(), expected[r - 1]) << "inline, row " << r;
      EXPECT_EQ(s.text(r, 2).toStdString(), expected[r - 1]) << "shared, row " << r;
    }
    // The two runs are joined, and the space that opens the second one is kept.
    EXPECT_EQ(s.text(7, 1), "жир ный");
    // C1 is in row 1, next to cells under test, so that row has to be written again with A1 and B1
    // unchanged in it.
    s.setText(1, 3, "другая ячейка");
    book.save();
  }
  // kTexts prints only columns A and B, so the text just put into C1 does not disturb the
  // comparison.
  EXPECT_EQ(py(kTexts, {path}), before);
  Workbook again = Workbook::open(path);
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(again.sheet(1).text(r, 1).toStdString(), expected[r - 1]) << r;
  // The rich text nobody set keeps its runs.
  const QString sheetXml =
      py("import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode())",
         {path});
  // openpyxl gives the joined text only, so the runs and their bold property are looked for in the
  // XML itself.
  EXPECT_TRUE(
      sheetXml.contains("<is><r><rPr><b/></rPr><t>жир</t></r><r><t xml:space=\"preserve\"> ный</t></r></is>"))
      << sheetXml.toStdString();
}

TEST(ExcelRealWorld, SheetEntryWithoutAPartIsPassedOver) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  const QString path = build(dir, "nopart");
  Workbook book = Workbook::open(path);
  // The middle entry has an empty relationship id and therefore no part to read. It is left out of
  // the names, and the sheets that remain are numbered without a gap.
  EXPECT_EQ(book.sheetNames(), QStringList({"S", "T"}));
  EXPECT_EQ(book.activeSheet().name(), "T");  // the third entry, the second sheet
  // A1 is 2 in T and 1 in S, so this shows that the name led to the right part, although the ids
  // "rId1" and "rId1x" begin alike.
  EXPECT_EQ(book.sheet("T").text(1, 1), "2");
  book.sheet("T").setNumber(2, 1, 3);
  book.save();
  Workbook again = Workbook::open(path);
  // Read by number this time: after the save T must still be the second sheet and hold the new
  // cell.
  EXPECT_EQ(again.sheet(2).text(2, 1), "3");
}

// Cells that name a type but hold no value are empty; an empty inline string is the
// empty text, as an empty shared string is, and a save keeps it as it was written.
TEST(ExcelRealWorld, CellsWithoutAValueAreEmptyAndEmptyTextsStayTexts) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  const QString path = build(dir, "blank");
  {
    Workbook book = Workbook::open(path);
    Worksheet& s = book.sheet(1);
    Block b = s.usedBlock();
    // Columns 1 to 4 and 7 name a style or a type but hold no value, so they are empty. Column 8
    // is the number 5, neither text nor empty. Column 9 points at shared string 7: six texts take
    // 0 to 5, "x" is 6, and the empty one is 7.
    for (int c = 1; c <= 11; ++c) {
      SCOPED_TRACE(c);
      const bool emptyText = c == 5 || c == 6 || c >= 9;  // <is/>, <is><t/></is>, shared "", <t></t>, a run
      EXPECT_EQ(b.at(1, c).isText(), emptyText);
      // The same cell is read through the block and then singly by value(), and both must agree on
      // what counts as a text.
      EXPECT_EQ(s.value(1, c).isText(), emptyText);
      EXPECT_EQ(b.at(1, c).isEmpty(), !emptyText && c != 8);
      // This holds for the number in column 8 too, whose string() is empty. A null QString equals
      // an empty one, so the check does not tell "no value" from "empty text"; isText() does that.
      EXPECT_EQ(s.value(1, c).string(), QString());
    }
    EXPECT_EQ(s.lastCell(), (CellRef{1, 11}));  // styled cells still count for the last cell
    s.setNumber(2, 1, 7);                       // the sheet is written anew
    book.save();
  }
  const QString sheetXml =
      py("import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode())",
         {path});
  // The exact forms that must survive the save. "<is/>" may be written as "<is></is>", which is
  // the same XML, and K1 no longer carries s="0", the default style. I1 must keep its index into
  // the shared strings.
  for (const char* cell :
       {R"(<c r="E1" t="inlineStr"><is></is></c>)", R"(<c r="F1" t="inlineStr"><is><t/></is></c>)",
        R"(<c r="I1" t="s"><v>7</v></c>)", R"(<c r="K1" t="inlineStr"><is><r><t/></r></is></c>)"})
    EXPECT_TRUE(sheetXml.contains(QString::fromUtf8(cell))) << cell << "\n" << sheetXml.toStdString();
  // The pattern allows attributes on <t>, such as xml:space, which do not change the empty text.
  EXPECT_TRUE(sheetXml.contains(QRegularExpression(R"(<c r="J1" t="inlineStr"><is><t[^>]*></t></is></c>)")))
      << sheetXml.toStdString();
  // Either form is right for B1, as a cell with a type and no value reads as empty just like one
  // with neither.
  EXPECT_TRUE(sheetXml.contains(R"(<c r="B1" t="inlineStr"/>)") || sheetXml.contains(R"(<c r="B1"/>)"))
      << sheetXml.toStdString();
  // and another reader sees them as we do
  EXPECT_EQ(py("import sys, openpyxl\nws = openpyxl.load_workbook(sys.argv[1]).active\n"
               "print([ws.cell(1, c).value for c in range(1, 12)])",
               {path})
                .trimmed(),
            "[None, None, None, None, '', '', None, 5, '', '', '']");
}

TEST(ExcelRealWorld, PrereleasePackageIsAFormatNotRead) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  // The package differs from a normal one only in the main namespace of its workbook part. The
  // message must therefore say that the format is not read, and must not call the file damaged.
  const QString err = errorOf(build(dir, "prerelease"));
  EXPECT_TRUE(err.contains(QStringLiteral("не читает"))) << err.toStdString();
  EXPECT_FALSE(err.contains(QStringLiteral("повреждён"))) << err.toStdString();
}

TEST(ExcelRealWorld, RecalculationIsAskedForOnlyWhenFormulasMayBeStale) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  struct Case {
    const char* book;
    bool formula;  // write a formula rather than a text
    bool expected;
  };
  // The first two cases use the same book and differ only in what is written. The third writes a
  // text into A2, which B1's formula A1*2 does not use, and recalculation is expected all the
  // same: the book having a formula is enough.
  const Case cases[] = {
      {"plain", false, false},    // texts and numbers into a book without formulas
      {"plain", true, true},      // a formula written
      {"formulas", false, true},  // a value that a formula of the book may use
  };
  for (const Case& c : cases) {
    // Built anew for each case. Otherwise the second "plain" case would start from the file that
    // the first one saved.
    const QString path = build(dir, c.book);
    {
      Workbook book = Workbook::open(path);
      if (c.formula)
        book.sheet(1).setFormula(2, 1, "=A1+1", Value::number(2));
      else
        book.sheet(1).setText(2, 1, "текст");
      book.save();
    }
    // fullCalcOnLoad in the workbook part asks a spreadsheet program to recalculate everything on
    // opening. Comparing with c.expected checks both ways, so asking for it needlessly fails as
    // well.
    EXPECT_EQ(workbookPart(path).contains("fullCalcOnLoad=\"1\""), c.expected) << c.book << " " << c.formula;
  }
}

TEST(ExcelRealWorld, DefaultPasswordBookOpensThroughTheConverter) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  const QString plain = dir.filePath("plain.xlsx");
  py(R"PY(
import sys, openpyxl
wb = openpyxl.Workbook(); wb.active["A1"] = "секрет"; wb.active["B1"] = 42; wb.save(sys.argv[1])
)PY",
     {plain});
  // TV_SOURCE_DIR is a string literal joined to the path at compile time, so the script is found
  // whatever the working directory.
  const QString script = QStringLiteral(TV_SOURCE_DIR "/tests/excel/encrypt_workbook.py");
  const QString byDefault = dir.filePath("default.xlsx"), real = dir.filePath("real.xlsx");
  // py() runs a piece of Python text, so this short one runs the script file instead. It drops the
  // first element of sys.argv, which leaves the script's path at argv[0], followed by the input,
  // the output and the password, as if it had been started directly.
  py(QStringLiteral(
         "import runpy, sys\nsys.argv = sys.argv[1:]\nrunpy.run_path(sys.argv[0], run_name='__main__')"),
     {script, plain, byDefault, "VelvetSweatshop"});
  py(QStringLiteral(
         "import runpy, sys\nsys.argv = sys.argv[1:]\nrunpy.run_path(sys.argv[0], run_name='__main__')"),
     {script, plain, real, "s3cret"});

  // Without LibreOffice both stay password-protected books.
  OpenOptions none;
  // A path in the test's own directory where nothing exists, so an installed LibreOffice is not
  // used for this part.
  none.soffice = dir.filePath("no-soffice");
  // With no converter the default password cannot help, so both books must give the same message.
  // These checks stand before REQUIRE_SOFFICE because they do not need it.
  for (const QString& p : {byDefault, real}) {
    const QString err = errorOf(p, none);
    EXPECT_TRUE(err.contains(QStringLiteral("защищена паролем"))) << err.toStdString();
  }
  REQUIRE_SOFFICE();
  // No password is passed: a book encrypted with the default one opens like an ordinary file.
  Workbook book = Workbook::open(byDefault);
  EXPECT_EQ(book.sheet(1).text(1, 1), "секрет");
  EXPECT_EQ(book.sheet(1).text(1, 2), "42");
  // The converter is available now, but this book has a password of its own. It must still be
  // reported as protected, not as damaged or as a failed conversion.
  const QString err = errorOf(real);
  EXPECT_TRUE(err.contains(QStringLiteral("защищена паролем"))) << err.toStdString();
}
