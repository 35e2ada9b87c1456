/*
 * Computes what one invoice row costs at a customs area's minimum price, and the settlement price
 * per kilogram at that, the agreed and the client's price. areaWrites turns the minimum and VAT
 * texts into cost, duty, VAT and total, in that order, and returns cell writes for the caller to
 * apply. stpAtAgreedPrice and stpAtClientPrice return bare values. All three take their quantity
 * from stpQuantity, so a missing net weight ends alike: no value and a noNet mark. A formula
 * travels with a number computed here, so a change to one needs the same change to the other.
 */
#include "invoices/InvoiceResults.h"

#include "common/RuFormat.h"
#include "common/myfunc.h"

namespace tv {

namespace {
QString shown(double v) { return ru::formatFloat(QStringLiteral("0.000#"), v); }

// The text is screened first and the conversion can still refuse it, so callers get a number or
// nothing and choose their own default.
std::optional<double> numberIf(const QString& text) {
  if (!myfunc::JustDigitsCurr(text)) return std::nullopt;
  bool ok = false;
  const double v = myfunc::PointReplaceSql(text, &ok);
  return ok ? std::optional<double>(v) : std::nullopt;
}
}  // namespace

std::optional<double> stpQuantity(bool kgOrNoQuantity, double n, double quantity, double net) {
  if (kgOrNoQuantity) return n;
  // Dividing by net is needed only for pieces: 10 pieces on a net of 4 with N = 2 give 10 * 2 / 4
  // = 5.
  if (net == 0) return std::nullopt;
  return quantity * n / net;
}

double minimumPrice(const QString& minText) {
  const qsizetype bar = minText.indexOf(QLatin1Char('|'));
  // "12|7" gives 12, while "12" without the bar gives 0.
  if (bar < 0) return 0.0;
  return numberIf(minText.left(bar).trimmed()).value_or(0.0);
}

double rowVatPercent(const QString& ndsText) {
  if (ndsText.trimmed().isEmpty()) return 18.0;
  bool ok = false;
  const double v = myfunc::PointReplaceSql(ndsText, &ok);
  return ok ? v : 18.0;
}

// The defaults decide what a blank text does: 1 still gives the area groups a settlement, while 0
// makes stpAtAgreedPrice return no value.
double stpNetGroup(const QString& stpText) { return numberIf(stpText).value_or(1.0); }
double stpNetColumns(const QString& stpText) { return numberIf(stpText).value_or(0.0); }

CellWrite stpCell(int row, int col, std::optional<double> value, const QString& gridMask) {
  if (!value) return CellWrite::gridOnly(row, col, QString());
  // "0.0000" shows four decimals in every spreadsheet program.
  CellWrite w = CellWrite::num(row, col, *value, ru::formatFloat(gridMask, *value));
  w.numberFormat = QStringLiteral("0.0000");
  return w;
}

AreaResult areaWrites(const AreaRow& in, const QString& minText, const AreaColumns& c,
                      const QVector<SettlePair>& pairs, const QVector<int>& stpColumns) {
  AreaResult res;
  const int row = in.row;
  const double price = minimumPrice(minText);
  const double vat = rowVatPercent(in.ndsText);
  res.writes << CellWrite::num(row, c.its, price, shown(price));
  const double n = stpNetGroup(in.stpText);
  double stpCost = 0;
  // The row's cost covers its whole net weight and stpCost covers N kilograms: price 3, net 10 and
  // N = 2 give 30 and 6. Without a net column both stay 0.
  if (in.netCol > 0) {
    res.cost = price * in.net;
    stpCost = price * n;
    res.writes << CellWrite::formula(
        row, c.stoim, QLatin1Char('=') + cellName(in.netCol, row) + u'*' + cellName(c.its, row), res.cost,
        shown(res.cost));
  } else {
    res.writes << CellWrite::gridOnly(row, c.stoim, shown(0));
  }
  const std::optional<double> stpQ = stpQuantity(in.kgOrNoQuantity, n, in.quantity, in.net);
  const double stpDuty = in.duty && stpQ ? in.duty(stpCost, *stpQ) : 0.0;
  res.duty = in.duty ? in.duty(res.cost, in.kgOrNoQuantity ? in.net : in.quantity) : 0.0;
  // A duty with a second number is more than cost times rate / 100, so its amount goes in as a
  // plain number instead of a formula.
  if (in.secondNumber)
    res.writes << CellWrite::num(row, c.plat, res.duty, shown(res.duty));
  else
    res.writes << CellWrite::formula(
        row, c.plat,
        QLatin1Char('=') + cellName(c.stoim, row) + u'*' + cellName(in.poshCol, row) + QStringLiteral("/100"),
        res.duty, shown(res.duty));
  res.writes << CellWrite::num(row, c.stavkands, vat, shown(vat));
  // VAT is taken on cost plus duty: cost 100, duty 10 and 18 per cent give 19.8. The total below
  // is 10 + 19.8 = 29.8, without the cost itself.
  const double vatPay = (res.cost + res.duty) * vat / 100.0;
  res.writes << CellWrite::formula(row, c.platnds,
                                   QStringLiteral("=(") + cellName(c.stoim, row) + u'+' +
                                       cellName(c.plat, row) + QStringLiteral(")*") +
                                       cellName(c.stavkands, row) + QStringLiteral("/100"),
                                   vatPay, shown(vatPay));
  res.writes << CellWrite::formula(row, c.itog,
                                   QLatin1Char('=') + cellName(c.platnds, row) + u'+' + cellName(c.plat, row),
                                   res.duty + vatPay, shown(res.duty + vatPay));
  // The shorter list ends the loop, so without settlement columns noNet stays false even when the
  // net weight is 0.
  for (int k = 0; k < pairs.size() && k < stpColumns.size(); ++k) {
    res.writes << stpCell(row, stpColumns[k],
                          stpQ ? postSettlementPerKg(pairs[k].variant, stpCost, stpDuty, n) : std::nullopt,
                          QStringLiteral("0.000#"));
    if (!stpQ) res.noNet = true;
  }
  return res;
}

std::optional<double> stpAtAgreedPrice(const SettleVariant& v, std::optional<double> price,
                                       const QString& stpText, bool kgOrNoQuantity, double quantity,
                                       double net, const DutyOn& duty, bool* noNet) {
  const double n = stpNetColumns(stpText);
  if (n == 0) return std::nullopt;
  const std::optional<double> q = stpQuantity(kgOrNoQuantity, n, quantity, net);
  if (!q) {
    if (noNet) *noNet = true;
    return std::nullopt;
  }
  // A missing price counts as a cost of 0, but the duty is still asked for, since a specific duty
  // depends on the quantity.
  const double cost = price ? *price * n : 0.0;
  const double d = duty ? duty(cost, *q) : 0.0;
  return postSettlementPerKg(v, cost, d, n);
}

std::optional<double> stpAtClientPrice(const SettleVariant& v, ClientStpRow& row, double& n,
                                       const DutyOn& duty) {
  double cost = 0;
  if (row.hasUnitPriceCol) {
    cost = row.unitPrice ? *row.unitPrice * n : 0.0;
  } else if (row.invoice) {
    // For this form N of 0 counts as 1 for the rest of the row; the price per kilogram
    // of a row without a net weight is unknown.
    if (n == 0) n = 1;
    if (row.net == 0) {
      row.noNet = true;
      return std::nullopt;
    }
    // An invoice cost of 100 on a net of 50 with N = 2 gives 100 / 50 * 2 = 4.
    cost = *row.invoice / row.net * n;
  }
  // N can still be 0 here with a unit-price column or with no price source, because the invoice
  // branch has already raised it to 1.
  if (n == 0) return std::nullopt;
  const std::optional<double> q = stpQuantity(row.kgOrNoQuantity, n, row.quantity, row.net);
  if (!q) {
    row.noNet = true;
    return std::nullopt;
  }
  const double d = duty ? duty(cost, *q) : 0.0;
  return postSettlementPerKg(v, cost, d, n);
}

}  // namespace tv
