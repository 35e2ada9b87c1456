/*
 * Fetches a rate document over HTTP, picks two currencies out of it and divides them into a cross
 * rate. loadValutaRates drives the rest: applyRateDocument updates the caller's ValutaRates
 * through takeCurrency, then crossRateText works from the stored texts, not from the stored
 * numbers. A currency's text and number change together or not at all, so a bad reply leaves the
 * earlier pair in place.
 */
#include "invoices/ExchangeRates.h"

#include "common/RuFormat.h"
#include "common/Seams.h"
#include "service/ServiceRequest.h"
#include "service/Tags.h"

namespace tv {

namespace {

constexpr double kMinRate = 1e-6;
constexpr double kMaxRate = 1e9;

// One currency: its text and rate change only when the reply gives a usable value.
void takeCurrency(const QString& document, const QString& code, QString& text, double& rate) {
  // Cutting out this currency's entry first keeps the <Value> search below from finding another
  // currency's value.
  const QString entry = myfunc::FindTag(code, QStringLiteral("</Valute>"), document);
  if (entry.isEmpty()) return;
  const QString value = myfunc::FindTag(QStringLiteral("<Value>"), QStringLiteral("</Value>"), entry).trimmed();
  bool ok = false;
  const double v = ru::toDouble(value, &ok);
  // An absurd rate (not a number a central bank gives for a currency) is no rate.
  if (!ok || !(v > kMinRate && v < kMaxRate)) return;
  text = value;
  rate = v;
}

}  // namespace

ValutaRates& valutaRates() {
  static ValutaRates r;
  return r;
}

void applyRateDocument(const QString& document, ValutaRates& rates) {
  if (document.isEmpty()) return;
  takeCurrency(document, QStringLiteral("USD"), rates.usd, rates.usd_cur);
  takeCurrency(document, QStringLiteral("EUR"), rates.eur, rates.eur_cur);
}

QString crossRateText(const ValutaRates& rates) {
  if (rates.usd.isEmpty() || rates.eur.isEmpty() || rates.usd == u"0") return QString();
  bool okUsd = false, okEur = false;
  const double usd = ru::toDouble(rates.usd, &okUsd);
  const double eur = ru::toDouble(rates.eur, &okEur);
  // The ranges are tested in negated form so that a NaN, for which each comparison is false, is
  // refused too.
  if (!okUsd || !okEur || !(usd > kMinRate && usd < kMaxRate) || !(eur > kMinRate && eur < kMaxRate))
    return QString();
  // With a dollar text of 80 and a euro text of 92 the quotient is 92 / 80 = 1.15.
  return ru::formatFloat(QStringLiteral("0.000#"), eur / usd);
}

RateLoad loadValutaRates(const QString& host, ValutaRates& rates) {
  RateLoad load;
  if (!Connectivity::online()) {
    load.status = QStringLiteral("Отсутствует подключение к интернету");
    return load;
  }
  service::Endpoint endpoint;  // plain HTTP on the program's HTTP port
  endpoint.tls = false;
  endpoint.host = host;
  endpoint.port = QStringLiteral("80");
  service::Request request;
  request.method = service::Request::Method::Get;
  request.path = QStringLiteral("/scripts/XML_daily.asp");
  request.readTimeoutMs = 5000;
  request.decoding = service::ReplyDecoding::Text;
  const service::Result result = service::perform(endpoint, request);
  // Set for a failed request too; a false value means the offline return above was taken.
  load.requested = true;
  if (!result.ok)
    load.status = QStringLiteral("Не удалось загрузить курс валют:[") + result.error + u']';
  else
    applyRateDocument(result.body, rates);
  load.crossText = crossRateText(rates);
  return load;
}

}  // namespace tv
