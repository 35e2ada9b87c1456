/*
 * Turns a raw sheet into the cell array of a grid and finds the rows that hold goods codes. Both
 * functions walk the sheet from row 1 and column 1 and pass over error cells; neither changes the
 * sheet.
 */
#include "requests/PostSample.h"

#include "common/myfunc.h"
#include "invoices/ClientGrid.h"
#include "requests/RequestBooks.h"

namespace tv::requestbooks {

void fillSample(ClientGridModel& grid, const clientbook::RawSheet& sheet) {
  const int cols = sheet.cols + 1, rows = sheet.rows + 1;
  // Cells lie row after row, with row 0 and column 0 kept for headers: with 3 sheet columns `cols`
  // is 4, and row 2, column 1 is at index 9.
  QVector<QString> cells(qsizetype(cols) * rows);
  for (int r = 1; r <= sheet.rows; ++r)
    for (int c = 1; c <= sheet.cols; ++c)
      if (!sheet.isError(r, c)) cells[qsizetype(r) * cols + c] = sheet.at(r, c);
  for (int r = 1; r < rows; ++r) cells[qsizetype(r) * cols] = QString::number(r);
  for (int c = 1; c < cols; ++c) cells[c] = plainHeader(c);
  grid.assign(cols, rows, std::move(cells));
}

SampleRows sampleRows(const clientbook::RawSheet& sheet) {
  SampleRows s;
  bool found = false;
  for (int r = 1; r <= sheet.rows; ++r)
    for (int c = 1; c <= sheet.cols; ++c) {
      if (sheet.isError(r, c)) continue;
      const QString& text = sheet.at(r, c);
      QString bare = text;
      bare.remove(u' ');
      // A first code in row 5 gives `first` = 4; one in row 1 gives 0, the same as none found.
      if (!found && bare.size() == 10 && myfunc::JustDigits(bare)) {
        s.first = r - 1;
        found = true;
      }
      if (myfunc::JustDigits(bare) && text.size() == 10) s.last = r;
    }
  return s;
}

}  // namespace tv::requestbooks
