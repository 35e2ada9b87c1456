#pragma once
// The totals blocks under the data rows and the finish of the invoice calculation.
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>

#include "invoices/InvoiceSettle.h"
#include "invoices/InvoiceSettleCells.h"

namespace tv {

// Which totals block: the labels differ a little between them.
enum class TotalsBlock { PerBook, PerArea, ClientPrices };
QStringList totalsGridLabels(TotalsBlock block);
QStringList totalsSheetLabels(TotalsBlock block);

// The five label cells in rows indClient + 2 .. + 6 of the label column.
QVector<CellWrite> totalsLabels(TotalsBlock block, int indClient, int labelCol);

// The five values of one settlement variant in its column: the settlement price, the
// fee, the VAT, the cash and the total. "ИТОГО:" is a formula over the price, fee and
// cash cells, except in the per-area block, where it is the number.
QVector<CellWrite> totalsValues(TotalsBlock block, int indClient, int valueCol, const Settlement& s,
                                double fee, double cash);

// "Обработка завершена! Начало:… Конец:… Время обработки:…"
QString finishStatus(const QString& beginText, const QTime& begin, const QTime& end);

}  // namespace tv
