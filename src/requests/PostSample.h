#pragma once
// A post's sample workbook, the start of a new post template: its sheet shown in the
// first book's grid, and the rows around its goods codes.
#include "invoices/ClientBook.h"

namespace tv {
class ClientGridModel;
}

namespace tv::requestbooks {

// The sheet into the grid in one assignment: rows + 1 by cols + 1 cells (error values
// empty), the row numbers and the "n [letters]" headers.
void fillSample(ClientGridModel& grid, const clientbook::RawSheet& sheet);

// The row before the first goods code (ten digits once blanks are removed) and the last
// row holding a cell of exactly ten characters that are digits once blanks are removed;
// 0 when none.
struct SampleRows {
  int first = 0;
  int last = 0;
};
SampleRows sampleRows(const clientbook::RawSheet& sheet);

}  // namespace tv::requestbooks
