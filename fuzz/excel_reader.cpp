// libFuzzer target: the workbook reader on arbitrary bytes. Every input either opens and
// reads (each sheet's cells, formulas and formats, then a save and a second open of what
// was saved) or fails with the layer's Error; anything else (a crash, a hang, a sanitizer
// report, unbounded memory) is a fault.
//
// What must hold besides: the book saved and opened again has the same sheets. The input
// is a workbook file or its parts as text (WorkbookParts.h).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "WorkbookParts.h"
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
  } else if (!tv::fuzz::pack(std::string(reinterpret_cast<const char*>(data), size), in)) {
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
    if (again.sheetCount() != book.sheetCount()) {
      std::fprintf(stderr, "fuzz invariant broken: the saved book has other sheets\n");
      std::abort();
    }
    readAll(again);
  } catch (const Error&) {
  }
  return 0;
}
