#pragma once
// The steps of the invoice calculation that follow the duty and VAT of a row: agreed
// prices per post with the chooser and the request-book rows, risk columns, settlement
// columns, the RF/RB results, and after the rows the totals, the save and the opening of
// the result. installInvoiceCalc2Steps() puts them into the run's hooks.
namespace tv::invoice {
struct InvoiceRun;
struct RowState;

void installInvoiceCalc2Steps();

// The steps one by one (the hooks call these).
void calc2AfterSetUp(InvoiceRun& run);
void calc2RowPrices(InvoiceRun& run, RowState& row);
void calc2RowAfterComment(InvoiceRun& run, RowState& row);
void calc2RowSettlement(InvoiceRun& run, RowState& row);
void calc2RowMinima(InvoiceRun& run, RowState& row);
void calc2Finish(InvoiceRun& run);
}  // namespace tv::invoice
