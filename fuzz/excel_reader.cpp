// libFuzzer target: the workbook reader on arbitrary bytes. Every input either opens and
// reads (each sheet's cells, formulas and formats, then a save and a second open of what
// was saved) or fails with the layer's Error; anything else (a crash, a hang, a sanitizer
// report, unbounded memory) is a fault.
//
// An input that begins with "PK" is taken as the file itself. Any other input is the text
// of the package's parts, separated by lines "=====" (workbook, sheet, shared strings,
// styles, workbook relationships), packed here into a valid zip, so that mutations reach
// the XML readers instead of stopping at the zip's checksums.
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>

#include "excel/Workbook.h"

using namespace tv::excel;

namespace {

const QString& folder() {
  static QTemporaryDir dir(QDir::tempPath() + "/tv-fuzz-XXXXXX");
  static QString path = dir.path();
  return path;
}

OpenOptions noOffice() {
  OpenOptions o;
  o.soffice = QStringLiteral("/nonexistent/soffice");  // legacy formats are not converted here
  return o;
}

const char* const kDefaults[] = {
    // xl/workbook.xml
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
    R"(<sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)",
    // xl/worksheets/sheet1.xml
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)",
    // xl/sharedStrings.xml
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>)",
    // xl/styles.xml
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>)",
    // xl/_rels/workbook.xml.rels
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" )"
    R"(Target="worksheets/sheet1.xml"/><Relationship Id="rId2" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" )"
    R"(Target="sharedStrings.xml"/><Relationship Id="rId3" )"
    R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)",
};
const char* const kNames[] = {"xl/workbook.xml", "xl/worksheets/sheet1.xml", "xl/sharedStrings.xml",
                              "xl/styles.xml", "xl/_rels/workbook.xml.rels"};

// Packs the parts of `text` into a zip at `path`.
bool pack(const std::string& text, const QString& path) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (parts.size() < 5) {
    std::size_t at = text.find("\n=====\n", from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 7;
  }
  for (std::size_t i = parts.size(); i < 5; ++i) parts.push_back(kDefaults[i]);
  parts.push_back(
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" )"
      R"(ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" )"
      R"(ContentType="application/xml"/></Types>)");
  parts.push_back(
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" )"
      R"(Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" )"
      R"(Target="xl/workbook.xml"/></Relationships>)");
  const char* names[] = {kNames[0],    kNames[1], kNames[2], kNames[3], kNames[4], "[Content_Types].xml",
                         "_rels/.rels"};
  QFile::remove(path);
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &err);
  if (!z) return false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    zip_source_t* src = zip_source_buffer(z, parts[i].data(), parts[i].size(), 0);
    if (!src || zip_file_add(z, names[i], src, ZIP_FL_OVERWRITE) < 0) {
      if (src) zip_source_free(src);
      zip_discard(z);
      return false;
    }
    zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
  }
  return zip_close(z) == 0;
}

void readAll(Workbook& book) {
  for (int i = 1; i <= book.sheetCount(); ++i) {
    Worksheet& s = book.sheet(i);
    CellRef last = s.lastCell();
    int rows = std::min(last.row, 200), cols = std::min(last.col, 50);
    Block b = s.block(Range(1, 1, rows, cols));
    for (int r = 1; r <= b.rows(); ++r)
      for (int c = 1; c <= b.cols(); ++c) {
        (void)b.at(r, c).text();
        (void)b.at(r, c).toDateTime();
      }
    (void)s.formula(1, 1);
    (void)s.numberFormat(1, 1);
    (void)s.mergedRanges();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QString in = folder() + "/in.xlsx", out = folder() + "/out.xlsx";
  if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(reinterpret_cast<const char*>(data), qint64(size));
  } else if (!pack(std::string(reinterpret_cast<const char*>(data), size), in)) {
    return 0;
  }
  QFile::remove(out);
  try {
    Workbook book = Workbook::open(in, noOffice());
    readAll(book);
    Worksheet& s = book.sheet(1);
    s.setText(1, 1, QStringLiteral("проверка\r\n"));
    s.setValue(2, 1, Value::date(45000.5));
    s.insertRowCopy(1);
    book.saveAs(out);
    Workbook again = Workbook::open(out, noOffice());
    readAll(again);
  } catch (const Error&) {
  }
  return 0;
}
