/*
 * Builds the totals block below the invoice's data rows and the closing status line. Labels and
 * values are returned as lists of CellWrite for the caller to apply, so nothing is written to a
 * grid or sheet here. Both lists use the same five rows, indClient + 2 to indClient + 6, which
 * keeps a label beside its value, so a change of row order has to be made in both.
 */
#include "invoices/InvoiceFinish.h"

#include "common/RuFormat.h"

namespace tv {

namespace {
QString shown(double v) { return ru::formatFloat(QStringLiteral("0.000#"), v); }
}  // namespace

QStringList totalsGridLabels(TotalsBlock block) {
  if (block == TotalsBlock::PerArea)
    return {QStringLiteral("Платеж"), QStringLiteral("Там.сбор"), QStringLiteral("НДС:"),
            QStringLiteral("Наличные:"), QStringLiteral("ИТОГО:")};
  return {QStringLiteral("Платеж"), QStringLiteral("Там.сбор"), QStringLiteral("НДС"),
          QStringLiteral("Наличные"), QStringLiteral("ИТОГО:")};
}

QStringList totalsSheetLabels(TotalsBlock block) {
  if (block == TotalsBlock::ClientPrices)
    return {QStringLiteral("Платеж"), QStringLiteral("Там.сбор:"), QStringLiteral("НДС"),
            QStringLiteral("Наличные"), QStringLiteral("ИТОГО:")};
  return {QStringLiteral("Платеж"), QStringLiteral("Там.сбор"), QStringLiteral("НДС"),
          QStringLiteral("Наличные"), QStringLiteral("ИТОГО:")};
}

QVector<CellWrite> totalsLabels(TotalsBlock block, int indClient, int labelCol) {
  QVector<CellWrite> out;
  const QStringList grid = totalsGridLabels(block), sheet = totalsSheetLabels(block);
  for (int i = 0; i < 5; ++i) out << CellWrite::txt(indClient + 2 + i, labelCol, sheet[i], grid[i]);
  return out;
}

QVector<CellWrite> totalsValues(TotalsBlock block, int indClient, int col, const Settlement& s, double fee,
                                double cash) {
  QVector<CellWrite> out;
  const double total = s.price + fee + cash;
  out << CellWrite::num(indClient + 2, col, s.price, shown(s.price))
      << CellWrite::num(indClient + 3, col, fee, shown(fee))
      << CellWrite::num(indClient + 4, col, s.vat, shown(s.vat))
      << CellWrite::num(indClient + 5, col, cash, shown(cash));
  if (block == TotalsBlock::PerArea) {
    out << CellWrite::num(indClient + 6, col, total, shown(total));
  } else {
    // With indClient 10 the formula adds rows 12, 13 and 15 and stands in row 16. Row 14, the VAT,
    // is left out, just as `total` leaves out s.vat, so the formula and its number agree.
    const QString f = QLatin1Char('=') + cellName(col, indClient + 2) + u'+' + cellName(col, indClient + 3) +
                      u'+' + cellName(col, indClient + 5);
    out << CellWrite::formula(indClient + 6, col, f, total, shown(total));
  }
  return out;
}

QString finishStatus(const QString& beginText, const QTime& begin, const QTime& end) {
  // Times of day carry no date: from 23:59:30 to 00:00:10 secsTo gives -86360, and adding 86400
  // makes 40 seconds. A run of a day or longer would lose its whole days.
  int secs = begin.secsTo(end);
  if (secs < 0) secs += 24 * 3600;  // the run went past midnight
  const QTime duration = QTime(0, 0).addSecs(secs);
  return QStringLiteral("Обработка завершена! Начало:") + beginText + QStringLiteral(" Конец:") +
         ru::formatTime(end) + QStringLiteral(" Время обработки:") + ru::formatTime(duration);
}

}  // namespace tv
