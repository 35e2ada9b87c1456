#pragma once
// State of the client workbook on the client tab.
#include <QString>

namespace tv {

struct InvoiceGlobals {
  int new_work_file = 0;     // 1 while the client book is a new sheet, not a file
  QString file_excel;        // the client workbook's path
  QString frst_file_excel;   // the workbook's first path before a working copy
  int sync_work_client = 0;  // 1 while the calculation runs (the client grid does not paint)
};

InvoiceGlobals& inv();

}  // namespace tv
