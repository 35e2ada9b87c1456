#pragma once
// The day's official rates of the US dollar and the euro from the central bank's daily
// rate service (a plain GET of its XML document), and the EUR/USD cross rate of the
// client tab. The rates keep their last values when a later load fails.
#include <QString>

namespace tv {

struct ValutaRates {
  QString usd, eur;     // the <Value> texts of the last reply that held them
  double usd_cur = 0;   // roubles per dollar
  double eur_cur = 0;   // roubles per euro
  QString sum_input = QStringLiteral("1");  // the cross rate as EditCross shows it
};

// The process-wide rates (window thread).
ValutaRates& valutaRates();

// Takes the dollar and the euro from a rate document: for each, the text from its
// letter code to the next "</Valute>", and in it the <Value> element. A currency that
// is missing, or whose value is no number with the decimal comma, keeps its old values.
void applyRateDocument(const QString& document, ValutaRates& rates);

// The cross rate (euro / dollar) formatted "0.000#", or empty when there is none: a
// text missing, the dollar "0" or not a positive number.
QString crossRateText(const ValutaRates& rates);

struct RateLoad {
  QString status;     // for the status line; empty when there is nothing to say
  QString crossText;  // for EditCross and sum_input; empty: leave them
  bool requested = false;  // the request was sent (not offline)
};

// The whole load: the connectivity check, the GET of "/scripts/XML_daily.asp" on
// `host` (plain HTTP, read time-out 5 s), the rates taken from
// the reply, then the cross rate from the texts held (also after a failed request).
RateLoad loadValutaRates(const QString& host, ValutaRates& rates);

}  // namespace tv
