/*
 * Lets the later calculation steps read from and write to the main window through run.main,
 * testing the pointer on each call. The two readers also test the widget itself, and only the
 * storing of a request row has a second route without a window.
 */
#include "invoices/InvoiceFinishView.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>

#include "app/FormMain.h"
#include "requests/RequestBooks.h"
#include "invoices/InvoiceRun.h"

namespace tv::invoice {

QString stpInputText(const InvoiceRun& run, const QString& fallback) {
  if (run.main && run.main->EditStp) return run.main->EditStp->text();
  return fallback;
}

int fileCountryIndex(const InvoiceRun& run) {
  // currentIndex() gives -1 while the combo box has no selection, so a caller can get a negative
  // index.
  return run.main && run.main->ComboBox2 ? run.main->ComboBox2->currentIndex() : 0;
}

void storeRequestRow(const InvoiceRun& run, int book, const RequestRowInput& in) {
  if (run.main)
    run.main->AddRequestRow(book, in);
  else
    requestbooks::appendRequestRow(book, in);
}

void hideRunProgress(const InvoiceRun& run) {
  if (run.main && run.main->ProgressBar1) run.main->ProgressBar1->hide();
}

void showRunStatus(const InvoiceRun& run, const QString& status) {
  if (run.main) run.main->ShowMainInfo(status);
}

}  // namespace tv::invoice
