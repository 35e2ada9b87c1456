// Exchange rates against the stand-in service: the cross rate, a dollar of "0", failures
// that keep the old rates, and the offline case.
#include <gtest/gtest.h>

#include "common/Seams.h"
#include "invoices/ExchangeRates.h"
#include "support/StandIn.h"

namespace {

using tv::test::StandIn;
using tv::test::StandInReply;

QString document(const QString& usd, const QString& eur) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ValCurs Date=\"01.02.2024\" name=\"Foreign Currency Market\">"
             "<Valute ID=\"R01235\"><NumCode>840</NumCode><CharCode>USD</CharCode><Nominal>1</Nominal>"
             "<Name>Доллар США</Name><Value>%1</Value><VunitRate>%1</VunitRate></Valute>"
             "<Valute ID=\"R01239\"><NumCode>978</NumCode><CharCode>EUR</CharCode><Nominal>1</Nominal>"
             "<Name>Евро</Name><Value>%2</Value><VunitRate>%2</VunitRate></Valute></ValCurs>")
      .arg(usd, eur);
}

class ExchangeRatesTest : public ::testing::Test {
 protected:
  void SetUp() override { stand.useAsService(); }
  tv::RateLoad load(tv::ValutaRates& r) { return tv::loadValutaRates(QStringLiteral("127.0.0.1"), r); }
  StandIn stand;
};

TEST_F(ExchangeRatesTest, DailyDocumentGivesRatesAndTheCrossWithThreeDecimals) {
  // The cross rate is euro over dollar: 99,55 / 90,5 = 1.1, written as "1,100" with a decimal
  // comma.
  stand.on("/scripts/XML_daily.asp", "",
           StandInReply::cp1251(document("90,5", "99,55"), "application/xml; charset=windows-1251"));
  tv::ValutaRates r;
  const tv::RateLoad l = load(r);
  ASSERT_EQ(stand.requestCount(), 1);
  EXPECT_EQ(stand.lastRequest().method, "GET");
  EXPECT_EQ(stand.lastRequest().path, "/scripts/XML_daily.asp");
  EXPECT_TRUE(l.status.isEmpty()) << l.status.toStdString();
  EXPECT_EQ(r.usd, "90,5");
  EXPECT_DOUBLE_EQ(r.usd_cur, 90.5);
  EXPECT_DOUBLE_EQ(r.eur_cur, 99.55);
  EXPECT_EQ(l.crossText, "1,100");
}

TEST_F(ExchangeRatesTest, DollarZeroLeavesTheCrossAlone) {
  stand.on("/scripts/XML_daily.asp", "", StandInReply::cp1251(document("0", "99,55")));
  tv::ValutaRates r;
  EXPECT_TRUE(load(r).crossText.isEmpty());
}

TEST_F(ExchangeRatesTest, FailuresShowTheErrorAndKeepTheOldRates) {
  struct Case {
    const char* name;
    StandInReply reply;
  };
  const Case cases[] = {
      {"HTTP error", StandInReply::error(500, "oops")},
      {"time-out", StandInReply::hang()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stand.on("/scripts/XML_daily.asp", "", c.reply);
    // A fresh object for each case, so a rate changed by one failure can't pass for an old one in
    // the next. 88,0 / 80,0 gives the "1,100" expected below.
    tv::ValutaRates r;
    r.usd = "80,0";
    r.eur = "88,0";
    r.usd_cur = 80;
    r.eur_cur = 88;
    const tv::RateLoad l = load(r);
    EXPECT_TRUE(l.status.startsWith("Не удалось загрузить курс валют:[")) << l.status.toStdString();
    EXPECT_TRUE(l.status.endsWith("]"));
    EXPECT_DOUBLE_EQ(r.usd_cur, 80);
    EXPECT_DOUBLE_EQ(r.eur_cur, 88);
    EXPECT_EQ(l.crossText, "1,100");  // recomputed from the texts held
  }
}

TEST_F(ExchangeRatesTest, MissingOrUnreadableCurrencyKeepsItsValues) {
  // "EUR" occurs once in the document, as the currency code, so the replacement leaves the euro's
  // value in place under another code.
  stand.on("/scripts/XML_daily.asp", "", StandInReply::cp1251(document("92.1", "99,55").replace("EUR", "GBP")));
  tv::ValutaRates r;
  r.usd = "90,0";
  r.usd_cur = 90;
  r.eur = "99,0";
  r.eur_cur = 99;
  load(r);
  EXPECT_EQ(r.usd, "90,0");  // "92.1" is no number with the decimal comma
  EXPECT_EQ(r.eur, "99,0");
  EXPECT_DOUBLE_EQ(r.eur_cur, 99);
}

TEST_F(ExchangeRatesTest, AbsurdRatesAreRefusedLikeMissingOnes) {
  // Rates no bank gives: each keeps the rate held, and the cross rate stays a number.
  for (const char* absurd : {"1E300", "1E-300", "-5", "0,0000000001"}) {
    SCOPED_TRACE(absurd);
    // Both currencies get the same text, so accepting both would give a cross rate of "1,000";
    // "1,100" can only come from the held 99,0 / 90,0.
    stand.on("/scripts/XML_daily.asp", "", StandInReply::cp1251(document(absurd, absurd)));
    tv::ValutaRates r;
    r.usd = "90,0";
    r.usd_cur = 90;
    r.eur = "99,0";
    r.eur_cur = 99;
    const tv::RateLoad l = load(r);
    EXPECT_EQ(r.usd, "90,0");
    EXPECT_DOUBLE_EQ(r.eur_cur, 99);
    EXPECT_EQ(l.crossText, "1,100");
  }
  // An absurd rate held from before gives no cross rate rather than "INF".
  tv::ValutaRates held;
  // Only the texts are set because the cross rate is computed from them. 1E300 / 1E-300 would be
  // 1E600, beyond the range of a double.
  held.usd = "1E-300";
  held.eur = "1E300";
  EXPECT_TRUE(tv::crossRateText(held).isEmpty());
}

TEST(ExchangeRates, OfflineSendsNothing) {
  StandIn stand;
  stand.useAsService();
  struct Offline : tv::ConnectivitySource {
    bool online() const override { return false; }
  } off;
  tv::ScopedSeam<tv::ConnectivitySource> seam(&off);
  tv::ValutaRates r;
  // These rates would give "1,100", so the empty cross text comes from being offline and not from
  // missing rates.
  r.usd = "90,5";
  r.eur = "99,55";
  const tv::RateLoad l = tv::loadValutaRates("127.0.0.1", r);
  EXPECT_EQ(l.status, "Отсутствует подключение к интернету");
  EXPECT_TRUE(l.crossText.isEmpty());
  EXPECT_EQ(stand.requestCount(), 0);
}

}  // namespace
