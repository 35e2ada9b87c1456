// Damaged and ambiguous packages, numbers out of range, formulas grown by copied rows and
// dates of 1904-system books: the layer never hangs, never shows a wrong number or date.
#include <QDir>
#include <QFile>

#include "ExcelTestUtil.h"

using namespace tv::excel;
using tv::excel::test::py;

namespace {

QString errorOf(const QString& path) {
  try {
    Workbook b = Workbook::open(path);
    for (int i = 1; i <= b.sheetCount(); ++i) b.sheet(i).usedBlock();
  } catch (const Error& e) {
    return e.message();
  }
  return QString();
}

// Writes one package per case into argv[1]: every cut of a sheet, a shared-strings part
// and the workbook part after a tag, and the ambiguous packages. Prints the case names.
const char* const kDamaged = R"PY(
import sys, os, zipfile
out = sys.argv[1]
M = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
ct = ('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
      '<Default Extension="xml" ContentType="application/xml"/></Types>')
top = ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
       '<Relationship Id="rId1" Type="' + REL + 'officeDocument" Target="xl/workbook.xml"/></Relationships>')
def rels(items):
    return ('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
            "".join('<Relationship Id="%s" Type="%s" Target="%s"/>' % (i, REL + t, g) for i, t, g in items) +
            '</Relationships>')
def book(sheets):
    return ('<?xml version="1.0"?><workbook ' + M + ' ' + R + '><bookViews><workbookView/></bookViews><sheets>' +
            "".join('<sheet name="%s" sheetId="%d" r:id="%s"/>' % (n, k + 1, i) for k, (n, i) in enumerate(sheets)) +
            '</sheets></workbook>')
wb = book([("S", "rId1")])
wbrels = rels([("rId1", "worksheet", "worksheets/sheet1.xml"), ("rId2", "sharedStrings", "sharedStrings.xml")])
sheet = ('<?xml version="1.0"?><worksheet ' + M + '><dimension ref="A1:C2"/><sheetData>'
         '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><f>A2*2</f><v>2<x/></v></c>'
         '<c r="C1" t="inlineStr"><is><r><t>a</t></r><r><t/></r></is></c></row>'
         '<row r="2"><c r="A2"><v>1</v></c></row></sheetData><pageMargins left="0.7"/></worksheet>')
sst = '<?xml version="1.0"?><sst ' + M + ' count="2"><si><t>один</t></si><si><r><t/></r><t>два</t></si></sst>'
def write(name, parts, extra=()):
    with zipfile.ZipFile(os.path.join(out, name + ".xlsx"), "w") as z:
        for n, data in parts.items(): z.writestr(n, data)
        for n, data in extra: z.writestr(n, data)
    print(name)
def package(**over):
    parts = {"[Content_Types].xml": ct, "_rels/.rels": top, "xl/workbook.xml": wb,
             "xl/_rels/workbook.xml.rels": wbrels, "xl/worksheets/sheet1.xml": sheet, "xl/sharedStrings.xml": sst}
    parts.update(over)
    return parts
def cuts(text):
    return [i + 1 for i, ch in enumerate(text) if ch == ">" and i + 1 < len(text.rstrip())]
for at in cuts(sheet): write("sheet-cut-%d" % at, package(**{"xl/worksheets/sheet1.xml": sheet[:at]}))
for at in cuts(sst): write("sst-cut-%d" % at, package(**{"xl/sharedStrings.xml": sst[:at]}))
for at in cuts(wb): write("book-cut-%d" % at, package(**{"xl/workbook.xml": wb[:at]}))
# Ends inside an open element, right after a self-closing tag, with the closing tags of
# the part's outer elements after it.
x = sheet.index("<x/>") + 4
write("sheet-open-cell", package(**{"xl/worksheets/sheet1.xml": sheet[:x] + "</sheetData></worksheet>"}))
write("sst-open-item", package(**{"xl/sharedStrings.xml": sst[:sst.index("<t/>") + 4] + "</sst>"}))
write("duplicate-entry", package(), [("xl/worksheets/sheet1.xml", sheet.replace("<v>1</v>", "<v>9</v>"))])
write("case-twin", package(), [("xl/Worksheets/Sheet1.xml", sheet)])
write("foreign-type", package(**{"xl/_rels/workbook.xml.rels":
      rels([("rId1", "styles", "worksheets/sheet1.xml"), ("rId2", "sharedStrings", "sharedStrings.xml")])}))
write("repeated-id", package(**{"xl/_rels/workbook.xml.rels":
      rels([("rId1", "worksheet", "worksheets/sheet1.xml"), ("rId1", "worksheet", "worksheets/sheet2.xml"),
            ("rId2", "sharedStrings", "sharedStrings.xml")]), "xl/worksheets/sheet2.xml": sheet}))
write("shared-part", package(**{"xl/workbook.xml": book([("S", "rId1"), ("T", "rId3")]),
      "xl/_rels/workbook.xml.rels": rels([("rId1", "worksheet", "worksheets/sheet1.xml"),
            ("rId2", "sharedStrings", "sharedStrings.xml"), ("rId3", "worksheet", "./worksheets/sheet1.xml")])}))
)PY";

}  // namespace

TEST(ExcelDamaged, EveryCutAndAmbiguousPackageIsTheDamagedWorkbookError) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  const QStringList names = py(kDamaged, {dir.path()}).split('\n', Qt::SkipEmptyParts);
  ASSERT_GT(names.size(), 40);
  const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
  for (const QString& name : names) {
    const QString err = errorOf(dir.filePath(name + ".xlsx"));
    EXPECT_TRUE(err.contains(QStringLiteral("повреждён"))) << name.toStdString() << ": " << err.toStdString();
  }
  // Each was refused at open or at its first read; nothing was written beside them.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
}

TEST(ExcelDamaged, AFailedReadLeavesNoHalfReadSheet) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  py(kDamaged, {dir.path()});
  Workbook b = Workbook::open(dir.filePath("sheet-open-cell.xlsx"));
  for (int attempt = 0; attempt < 2; ++attempt) EXPECT_THROW(b.sheet(1).usedBlock(), Error) << attempt;
  Workbook c = Workbook::open(dir.filePath("sst-open-item.xlsx"));
  for (int attempt = 0; attempt < 2; ++attempt) EXPECT_THROW(c.sheet(1).usedBlock(), Error) << attempt;
}

TEST(ExcelDamaged, NumberTextsOutOfEveryRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Value v;
    const char* text;
  };
  const Case cases[] = {
      {Value::number(1e12), "1000000000000"},
      {Value::number(1e15), "1E15"},
      {Value::number(1e20), "1E20"},
      {Value::number(nan), "NAN"},
      {Value::number(-inf), "-INF"},
      {Value::currency(9.2e14), "920000000000000"},
      {Value::currency(9.3e14 + 0.25), "930000000000000,25"},
      {Value::currency(1e20), "100000000000000000000"},
      {Value::currency(-1e20), "-100000000000000000000"},
      {Value::currency(-0.00004), "0"},
      {Value::currency(-0.00006), "-0,0001"},
      {Value::currency(inf), "INF"},
      {Value::date(1e20), "1E20"},
      {Value::date(nan), "NAN"},
      {Value::date(-inf), "-INF"},
      {Value::date(2958465), "31.12.9999"},
      {Value::date(2958466), "2958466"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.v.text().toStdString(), c.text) << "value " << c.v.toDouble();
  // The largest doubles still give all their digits.
  EXPECT_EQ(Value::currency(1.7e308).text().size(), 309);
  EXPECT_FALSE(Value::date(1e20).toDateTime().isValid());
}

TEST(ExcelDamaged, CopiedRowsLeaveNoStaleTotals) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  QString path = dir.filePath("post.xlsx");
  {
    // A post's template: a data row 6 and a blank row 7 with totals over both under them,
    // each with its cached result, and a second sheet that takes the total.
    Workbook book = Workbook::create("Запрос");
    Worksheet& s = book.sheet(1);
    s.setText(6, 1, "строка");
    s.setNumber(6, 4, 10);
    s.setFormula(6, 5, "=D6*2", Value::number(20));
    s.setFormula(8, 4, "=SUM(D6:D7)", Value::number(10));
    s.setFormula(8, 5, "=SUM(E6:E7)", Value::number(20));
    book.addSheet("Итог").setFormula(1, 1, "='Запрос'!D8", Value::number(10));
    book.saveAs(path);
  }
  {
    Workbook book = Workbook::open(path);
    Worksheet& s = book.sheet(1);
    for (int i = 0; i < 3; ++i) s.insertRowCopy(6);
    s.setNumber(7, 4, 1);  // the copies then get their own values
    s.setNumber(8, 4, 2);
    s.setNumber(9, 4, 3);
    book.save();
  }
  Workbook again = Workbook::open(path);
  EXPECT_EQ(again.sheet(1).formula(11, 4), "=SUM(D6:D10)");
  EXPECT_EQ(again.sheet(2).formula(1, 1), "='Запрос'!D11");
  for (auto [sheet, row, col] : {std::tuple{1, 11, 4}, {1, 11, 5}, {2, 1, 1}}) {
    QString t = again.sheet(sheet).text(row, col);
    EXPECT_TRUE(t.isEmpty() || t == "16" || t == "32")
        << sheet << " " << row << " " << col << ": " << t.toStdString();
  }
  QString out = py(R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], data_only=True)
print(wb["Запрос"]["D11"].value, wb["Запрос"]["E11"].value, wb["Итог"]["A1"].value)
)PY",
                   {path});
  for (const QString& v : out.split(' ', Qt::SkipEmptyParts)) {
    const QString x = v.trimmed();
    EXPECT_TRUE(x == "None" || x == "16" || x == "32") << out.toStdString();
  }
  REQUIRE_SOFFICE();
  const QStringList lines = tv::test::sofficeCsv(path, dir.filePath("csv")).split('\n');
  ASSERT_GE(lines.size(), 11);
  EXPECT_TRUE(lines[10].startsWith(",,,16,32")) << lines[10].toStdString();
}

TEST(ExcelDamaged, DatesOfA1904BookAreWrittenInItsOwnSystem) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  QString path = dir.filePath("mac.xlsx");
  py(R"PY(
import sys, openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
wb = openpyxl.Workbook(); wb.epoch = CALENDAR_MAC_1904; wb.active["A1"] = "дата"; wb.save(sys.argv[1])
)PY",
     {path});
  const QDateTime day(QDate(2024, 3, 15), QTime(0, 0));
  {
    Workbook book = Workbook::open(path);
    book.sheet(1).setValue(2, 1, Value::date(day));
    book.sheet(1).setFormula(3, 1, "=A2", Value::date(day));
    book.sheet(1).format(Range(3, 1), Format().setNumberFormat("dd.mm.yyyy"));
    book.save();
  }
  Workbook again = Workbook::open(path);
  EXPECT_EQ(again.sheet(1).text(2, 1), "15.03.2024");
  EXPECT_EQ(again.sheet(1).text(3, 1), "15.03.2024");
  QString out = py(R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1], data_only=True).active
print(ws["A2"].value, ws["A3"].value)
)PY",
                   {path});
  EXPECT_EQ(out.trimmed(), "2024-03-15 00:00:00 2024-03-15 00:00:00");
  REQUIRE_SOFFICE();
  const QString csv = tv::test::sofficeCsv(path, dir.filePath("csv"));
  EXPECT_TRUE(csv.contains("15.03.2024\n15.03.2024") || csv.contains("03/15/2024\n03/15/2024"))
      << csv.toStdString();
}
