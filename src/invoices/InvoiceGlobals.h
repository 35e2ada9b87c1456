#pragma once
// State of the client workbook on the client tab.
#include <QString>
#include <QStringList>
#include <memory>

#include "invoices/ClientRoles.h"
#include "invoices/InvoicePricesRequest.h"
#include "invoices/InvoiceRisks.h"

namespace tv {

namespace excel {
class Workbook;
}

// The column roles (col_tnved, txt_tnved and their companions) come from ClientRoles.
struct InvoiceGlobals : ClientRoles {
  int new_work_file = 0;     // 1 while the client book is a new sheet, not a file
  QString file_excel;        // the client workbook's path
  QString frst_file_excel;   // the workbook's first path before a working copy
  int sync_work_client = 0;  // 1 while the calculation runs (the client grid does not paint)
  // The workbook as read at open, until the first calculation takes it (it is not read a
  // second time when the working copy holds the same bytes).
  std::shared_ptr<excel::Workbook> open_book;

  // ---- client book (invoices/FormMainClientBook.cpp) ----
  int row_next = 0, col_next = 0;    // the sheet's last used cell; results go after col_next
  int inl_client = 0, ind_client = 0;  // first and last data row (grid row = sheet row)
  double netto_sum = 0, bruto_sum = 0;          // weights summed over the data rows
  double netto_sum_org = 0, bruto_sum_org = 0;  // the sums as first computed; 0 = not yet
  QString stp_input;                 // the net sum as plain decimal text (default of EditStp)
  int my_posh = 0;
  // per-row results of the last calculation, emptied with every new book
  QStringList text_row_tnved, text_row_risk, text_row_minrb, text_row_minrf;
  // the minimum-value requests' results: the comparison per row, and the notes of a
  // request the service did not answer
  QStringList text_row_compare_minrb;
  QString text_resp_rf, text_resp_rb;
  // the client grid's cells of interest: focused cell, cell under the pointer (-1 when
  // outside the cells), the right-most column and lowest row seen holding text, the
  // rows pasted so far, the focused cell's text when it was selected
  int gcol = 0, grow = 0, cur_gcol = -1, cur_grow = -1;
  int last_col_grid = 0, last_row_grid = 0, last_row_edit = 0;
  QString cell_edit_text;
  QString text_help_insert;  // caption written into the next clicked cell of a new sheet
  bool fnd_true_read = false;  // option "Подобрать код"

  // ---- current client template (invoices/FormMainClientTemplates.cpp) ----
  QString idshabclient_global;  // local template id, empty = none
  QString idclient_global;      // the client's id in the clients directory
  QString shablon_name;
  QString id_global_shablon;    // the service's id of the template
  QString client_name;
  QString clientmail_global;
  QString gl_client_text;       // the template's text form for the service
  bool client_vubor = false;    // the template list was left by "Новый" or "Выбрать"

  // ---- agreed prices and risks (invoices/InvoiceFinishSteps.cpp); request-book rows are
  //      in requests/RequestBooks.h ----
  QString selest_data;                // the agreed-price chooser's result
  QString infnam, infstr, infprz;     // the row's description, brand and maker for the chooser
  RiskState risks;                    // my_prikaz_rsk ... my_rsk of the current row
};

InvoiceGlobals& inv();

}  // namespace tv
