// Unreadable, truncated and hostile files: each a clear error, never a crash, never
// unbounded memory.
#include <QDir>
#include <QFile>

#include "ExcelTestUtil.h"

using namespace tv::excel;
using tv::excel::test::py;

namespace {

// Returns the message of the Error thrown while the file is opened or its first sheet is read, and
// an empty string when nothing is thrown. An empty string contains none of the expected fragments,
// so a bad file that opens quietly fails its test.
QString errorOf(const QString& path) {
  try {
    Workbook b = Workbook::open(path);
    Worksheet& s = b.sheet(1);
    // The result is thrown away; the call is there to make the cells be read. The "huge" package,
    // for one, opens without complaint and is refused only when its block is asked for.
    s.usedBlock();
  } catch (const Error& e) {
    return e.message();
  }
  return QString();
}

// A package like makeRaw's, with parts replaced by the script's own.
const char* const kBuild = R"PY(
import sys, zipfile
case, path = sys.argv[1], sys.argv[2]
ct = '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>'
rels = '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>'
wb = '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>'
target = "worksheets/sheet1.xml"
cells = '<row r="1"><c r="A1"><v>1</v></c></row>'
parts = {}
if case == "entities":
    wb = '<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;">]><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="&lol2;" sheetId="1" r:id="rId1"/></sheets></workbook>'
if case == "escape":
    target = "../../../../etc/passwd"
if case == "huge":
    cells = '<row r="1"><c r="A1"><v>1</v></c></row><row r="1048576"><c r="XFD1048576" s="0"/></row>'
if case == "badref":
    cells = '<row r="1"><c r="XFE1"><v>1</v></c></row>'
if case == "badrow":
    cells = '<row r="0"><c><v>1</v></c></row>'
if case == "sst":
    cells = '<row r="1"><c r="A1" t="s"><v>7</v></c></row>'
if case == "broken":
    cells = '<row r="1"><c r="A1"><v>1</v></row>'
sheet = '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' + cells + '</sheetData></worksheet>'
if case == "unclosed":
    # The part ends inside sheetData, after a window's worth of rows.
    rows = "".join('<row r="%d"><c r="A%d"><v>%d</v></c></row>' % (r, r, r) for r in range(1, 60001))
    sheet = '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' + rows
if case == "bomb":
    sheet = sheet.replace("<sheetData>", "<sheetData>" + " " * (40 * 1024 * 1024))
wbrels = '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="' + target + '"/></Relationships>'
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr("[Content_Types].xml", ct); z.writestr("_rels/.rels", rels); z.writestr("xl/workbook.xml", wb)
    z.writestr("xl/_rels/workbook.xml.rels", wbrels); z.writestr("xl/worksheets/sheet1.xml", sheet)
    if case == "slip":
        z.writestr("../evil.txt", "x")
)PY";

// ASSERT_TRUE may stand here only because the function returns void, and on failure it leaves this
// helper, not the calling test. The QFile closes as it goes out of scope, so the bytes are on disk
// before the caller opens the path.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

TEST(ExcelHostile, EachBadPackageGivesAClearError) {
  REQUIRE_OPENPYXL();
  QTemporaryDir dir;
  struct Case {
    const char* name;
    const char* expected;
  };
  // Each name picks the branch of kBuild that spoils one thing. "badref" uses column XFE, which is
  // 16385, one past the last column XFD. "badrow" uses row 0, though rows count from 1. "sst"
  // points at shared string 7 in a package that has no shared strings part. "huge" has two cells,
  // yet its block would span 1048576 × 16384, about 17 billion cells. "bomb" puts 40 MiB of spaces
  // into a part that packs to very little.
  const Case cases[] = {
      {"entities", "описание типа документа"},
      {"escape", "выходит за пределы пакета"},
      {"slip", "выходит за пределы пакета"},
      {"huge", "слишком велик для чтения"},
      {"badref", "вне пределов листа"},
      {"badrow", "вне пределов листа"},
      {"sst", "вне таблицы строк"},
      {"broken", "ошибка разбора"},
      {"unclosed", "обрезан"},
      {"bomb", "zip-бомба"},
  };
  for (const Case& c : cases) {
    QString path = dir.filePath(QString(c.name) + ".xlsx");
    // The case name is argv[1] and the output path argv[2]. The name is also the file name, which
    // is how the check after the loop finds huge.xlsx again.
    py(kBuild, {c.name, path});
    QString err = errorOf(path);
    // The expected text is only a fragment of the message, so the rest of the wording may change
    // freely. The case name is streamed because all ten cases share this line.
    EXPECT_TRUE(err.contains(QString::fromUtf8(c.expected))) << c.name << ": " << err.toStdString();
  }
  // The huge sheet still says where its last cell is; only the block is refused.
  Workbook b = Workbook::open(dir.filePath("huge.xlsx"));
  // XFD is 24·676 + 6·26 + 4 = 16384, the last column, and 1048576 is the last row.
  EXPECT_EQ(b.sheet(1).lastCell(), (CellRef{1048576, 16384}));
}

TEST(ExcelHostile, FilesThatAreNoWorkbook) {
  QTemporaryDir dir;
  QString ok = dir.filePath("ok.xlsx");
  {
    // A real workbook is saved first, so that the truncated file below begins as a proper package.
    // The inner scope ends the Workbook before its file is read back.
    Workbook w = Workbook::create();
    w.sheet(1).setText(1, 1, "x");
    w.saveAs(ok);
  }
  QFile f(ok);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray good = f.readAll();
  // A zip keeps its directory at the end, so the first half still starts like a zip but has lost
  // the list of its entries. That has to be told apart from an unknown format.
  writeFile(dir.filePath("truncated.xlsx"), good.left(good.size() / 2));
  writeFile(dir.filePath("empty.xlsx"), QByteArray());
  writeFile(dir.filePath("noise.xlsx"), QByteArray(5000, '\x7f'));
  // The length is passed because these are raw bytes, not text. They are the signature that opens
  // an OLE compound file, the container used for password-protected workbooks.
  QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  // 8 + 504 = 512 bytes, the size of a compound file header, so the name added next starts right
  // after it.
  ole += QByteArray(504, '\0');
  // A zero byte follows each letter, which gives the name in UTF-16LE, as compound files store
  // their entry names: 'E' becomes 45 00. The 16 letters take 32 bytes.
  for (char ch : QByteArray("EncryptedPackage")) ole += QByteArray(1, ch) + QByteArray(1, '\0');
  writeFile(dir.filePath("encrypted.xlsx"), ole);
  struct Case {
    const char* file;
    const char* expected;
  };
  // missing.xlsx is never written, so it checks a path that does not exist. The others must each
  // get their own message, not one general failure.
  const Case cases[] = {
      {"truncated.xlsx", "обрезан"},
      {"empty.xlsx", "Файл пуст"},
      {"noise.xlsx", "Неизвестный формат"},
      {"encrypted.xlsx", "защищена паролем"},
      {"missing.xlsx", "Файл не найден"},
  };
  for (const Case& c : cases) {
    QString err = errorOf(dir.filePath(c.file));
    EXPECT_TRUE(err.contains(QString::fromUtf8(c.expected))) << c.file << ": " << err.toStdString();
  }
}
