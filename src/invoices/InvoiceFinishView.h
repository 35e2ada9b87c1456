#pragma once
// What the invoice calculation's later steps read from and show on the main window: the
// settlement-price input, the file country, the request books and the end of the
// run on the status line. Every function does nothing (or gives the fallback) without a
// window (run.main null, as in tests of the steps).
#include <QString>
#include <QStringList>

namespace tv {
struct RequestRowInput;
}

namespace tv::invoice {
struct InvoiceRun;

// The client tab's settlement-price input (EditStp), else `fallback`.
QString stpInputText(const InvoiceRun& run, const QString& fallback);
// The index of the file country chosen on the client tab (ComboBox2), 0 without one.
int fileCountryIndex(const InvoiceRun& run);
// Stores a request row of the calculation in request book `book`: through the main
// window, which also shows it in the book's grid, or straight into the books without one.
void storeRequestRow(const InvoiceRun& run, int book, const RequestRowInput& in);
// The end of the run: the progress bar hidden; then the status text on the status line.
void hideRunProgress(const InvoiceRun& run);
void showRunStatus(const InvoiceRun& run, const QString& status);

}  // namespace tv::invoice
