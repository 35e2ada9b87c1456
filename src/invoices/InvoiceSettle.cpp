/*
 * Computes what a post's services cost on top of the goods, and the customs fee of an invoice.
 * Text records become numeric variants, settlementPairs matches chosen posts with chosen variants,
 * and postSettlement prices one variant for a given cost and duty. The variant in use can also be
 * parked in the shared request globals and read back. The customs fee is a separate path: the
 * value is turned into roubles, looked up in a database scale and turned back into the invoice
 * currency.
 */
#include "invoices/InvoiceSettle.h"

#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <stdexcept>

#include "app/Db.h"
#include "common/myfunc.h"

namespace tv {

namespace {
double numberOf(const QString& text) {
  // The flag decides, not the returned number, so whatever comes back for an unreadable text is
  // replaced by 0.
  bool ok = false;
  const double v = myfunc::PointReplaceSql(text, &ok);
  return ok ? v : 0.0;
}
}  // namespace

SettleVariant SettleVariant::fromRecord(const TCompAdd& r) {
  SettleVariant v;
  v.CSL = numberOf(r.CSL);
  v.SVH = numberOf(r.SVH);
  v.BNK = numberOf(r.BNK);
  v.TRS = numberOf(r.TRS);
  v.ADS = numberOf(r.ADS);
  v.NLM = numberOf(r.NLM);
  v.BNC = r.BNC;
  return v;
}

// Example with cost 1000, duty 100, CSL 10, SVH 50, BNK 2, TRS 30, ADS 20: discounted 900, VAT 18%
// of 1100 = 198, subtotal 1268, bank 25.36, price 393.36. Without BNC the bank charge on the goods
// (18) comes off again, leaving 375.36.
Settlement postSettlement(const SettleVariant& v, double cost, double duty) {
  Settlement s;
  s.discounted = cost - cost * v.CSL / 100.0;
  s.vat = (duty + s.discounted + v.SVH + v.TRS + v.ADS) * kSettleVatRate / 100.0;
  // TRS is left out here on purpose of the formula: it raises the price only through its VAT.
  s.subtotal = s.discounted + s.vat + duty + v.SVH + v.ADS;
  s.bank = s.subtotal * v.BNK / 100.0;
  s.price = s.subtotal + s.bank - s.discounted;
  if (!v.BNC) s.price -= s.discounted * v.BNK / 100.0;
  return s;
}

std::optional<double> postSettlementPerKg(const SettleVariant& v, double cost, double duty, double n) {
  // NaN and infinity are refused along with 0, so a caller gets a finite divisor or no value; a
  // negative n still divides.
  if (n == 0 || !std::isfinite(n)) return std::nullopt;
  return (postSettlement(v, cost, duty).price + v.NLM) / n;
}

QVector<SettlePair> settlementPairs(const QStringList& selectIdPost, const QVector<TCompAdd>& allPostComp,
                                    const QStringList& selectCompaddPost, const QStringList& idPostCombo,
                                    bool requireListed) {
  QVector<SettlePair> pairs;
  for (int p = 0; p < selectIdPost.size(); ++p) {
    const QString& postId = selectIdPost[p];
    const int listed = idPostCombo.indexOf(postId);
    if (requireListed && listed < 0) continue;
    for (int r = 0; r < allPostComp.size(); ++r) {
      const TCompAdd& rec = allPostComp[r];
      if (rec.IPT != postId) continue;
      // No break after a match: an IDC chosen twice gives two pairs for the same record.
      for (const QString& idc : selectCompaddPost) {
        if (idc != rec.IDC) continue;
        SettlePair pair;
        pair.postOrder = p;
        pair.postIndex = listed;
        pair.postId = postId;
        pair.record = r;
        pair.variantName = rec.NAM;
        pair.variant = SettleVariant::fromRecord(rec);
        pairs.append(pair);
      }
    }
  }
  return pairs;
}

// Must cover the same seven globals as variantInUse, or a variant would not survive the round
// trip.
void loadVariantInUse(RequestsGlobals& rq, const SettleVariant& v) {
  rq.cost_cmp_post = rq.svh_price_post = rq.bank_post = rq.trans_post = rq.addprice_post = rq.nalmoney_post =
      0;
  rq.bank_chek_post = false;
  rq.cost_cmp_post = v.CSL;
  rq.svh_price_post = v.SVH;
  rq.bank_post = v.BNK;
  rq.trans_post = v.TRS;
  rq.addprice_post = v.ADS;
  rq.nalmoney_post = v.NLM;
  rq.bank_chek_post = v.BNC;
}

SettleVariant variantInUse(const RequestsGlobals& rq) {
  SettleVariant v;
  v.CSL = rq.cost_cmp_post;
  v.SVH = rq.svh_price_post;
  v.BNK = rq.bank_post;
  v.TRS = rq.trans_post;
  v.ADS = rq.addprice_post;
  v.NLM = rq.nalmoney_post;
  v.BNC = rq.bank_chek_post;
  return v;
}

double feeBase(double value, const QString& currency, double usdCur, double eurCur) {
  const QString cur = currency.trimmed().toUpper();
  if (cur == QLatin1String("USD")) return value * usdCur;
  if (cur == QLatin1String("EUR")) return value * eurCur;
  if (cur == QLatin1String("RUB") || cur == QLatin1String("RUR")) return value;
  return 0.0;
}

double customsFee(double value, const QString& currency, double usdCur, double eurCur, QSqlDatabase db) {
  if (usdCur == 0 && eurCur == 0) return 0.0;
  const QString cur = currency.trimmed().toUpper();
  // Keeps the division at the end from meeting a zero rate.
  if ((cur == QLatin1String("USD") && usdCur == 0) || (cur == QLatin1String("EUR") && eurCur == 0))
    return 0.0;
  // The base as the scale compares it: four decimals at most.
  const double base = std::round(feeBase(value, cur, usdCur, eurCur) * 10000.0) / 10000.0;
  QSqlQuery q(db);
  q.prepare(
      QStringLiteral("SELECT SummaRub, Sbor FROM customsbor WHERE SummaRub >= ? "
                     "ORDER BY SummaRub ASC LIMIT 1"));
  // The first band at or above the base wins: 1000 USD at 90 gives 90000, which falls into a band
  // ending at 200000. A base equal to a band's limit still belongs to that band.
  q.addBindValue(base);
  if (!db.isOpen() || !q.exec())
    throw std::runtime_error(
        (QStringLiteral("Не удалось прочитать шкалу таможенных сборов: ") +
         (db.isOpen() ? q.lastError().text() : QStringLiteral("база номенклатуры не открыта")))
            .toStdString());
  if (!q.next()) return 0.0;
  double fee = q.value(1).toDouble();
  // The scale's fee counts as roubles: 900 at a rate of 90 is returned as 10 USD.
  if (cur == QLatin1String("USD"))
    fee /= usdCur;
  else if (cur == QLatin1String("EUR"))
    fee /= eurCur;
  return fee;
}

double customsFee(double value, const QString& currency, double usdCur, double eurCur) {
  return customsFee(value, currency, usdCur, eurCur, Db::connection(DbFile::Base));
}

}  // namespace tv
