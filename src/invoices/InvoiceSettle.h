#pragma once
// Post settlement prices and the customs fee of the invoice calculation.
//
// A settlement variant of a post (TCompAdd) turns a cost V and a duty D into the amount
// that the post's services cost on top of the goods: the discounted cost, the VAT on
// everything that enters its base, the bank charge and the extras. The per-kilogram form
// divides by the settlement net weight; the totals form keeps the sum and shows the cash
// in its own row.
//
// The customs fee is looked up in the fee scale customsbor of the nomenclature database
// by the value in roubles.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "requests/RequestsGlobals.h"

namespace tv {

// The VAT rate of every settlement, whatever the rows' own VAT rates.
inline constexpr double kSettleVatRate = 18.0;

// The rates of one settlement variant as numbers.
struct SettleVariant {
  double CSL = 0;    // discount on the cost, %
  double SVH = 0;    // warehouse services
  double BNK = 0;    // bank charge, %
  double TRS = 0;    // transport (VAT base only)
  double ADS = 0;    // extra costs
  double NLM = 0;    // cash
  bool BNC = false;  // bank transfer

  // The numbers of a variant record ("." or "," as decimal separator, empty = 0; a text
  // that is no number counts as 0).
  static SettleVariant fromRecord(const TCompAdd& record);
};

struct Settlement {
  double discounted = 0;  // sum_add_sale: V - V*CSL/100
  double vat = 0;         // sum_plat_nds
  double subtotal = 0;    // sum_prom_comp
  double bank = 0;        // sum_add_bank
  double price = 0;       // sum_add_comp: the settlement price (cash not included)
};

// The totals form.
Settlement postSettlement(const SettleVariant& v, double cost, double duty);
// The per-kilogram form: (price + cash) / N. No value when N is 0.
std::optional<double> postSettlementPerKg(const SettleVariant& v, double cost, double duty, double n);

// One (chosen post, chosen variant of that post) pair of the settlement loops.
struct SettlePair {
  int postOrder = 0;   // index of the post in select_id_post (its request book)
  int postIndex = -1;  // index of the post in id_post_combo, -1 when not listed
  QString postId;
  int record = 0;       // index in all_post_comp
  QString variantName;  // NAM
  SettleVariant variant;
};

// The pairs in their loop order: chosen posts in order, their records of all_post_comp
// in order, and for each record every chosen variant entry equal to its IDC. With
// requireListed, posts missing from the post list are left out.
QVector<SettlePair> settlementPairs(const QStringList& selectIdPost, const QVector<TCompAdd>& allPostComp,
                                    const QStringList& selectCompaddPost, const QStringList& idPostCombo,
                                    bool requireListed = true);

// Loads a variant into the globals of the variant in use (first all set to 0).
void loadVariantInUse(RequestsGlobals& rq, const SettleVariant& v);
// The variant in use, read back from those globals.
SettleVariant variantInUse(const RequestsGlobals& rq);

// ---- customs fee --------------------------------------------------------------------

// The value in roubles on which the fee is looked up: V x usd for "USD", V x eur for
// "EUR", V itself for a rouble invoice ("RUB", "RUR"), 0 for any other currency.
double feeBase(double value, const QString& currency, double usdCur, double eurCur);

// The fee in the invoice currency: 0 when both rates are 0, when no band lies at or above
// the base, or when the invoice currency's rate is 0. Throws std::runtime_error with a
// Russian text when the scale cannot be read.
double customsFee(double value, const QString& currency, double usdCur, double eurCur, QSqlDatabase db);
// The same on the nomenclature database of this thread.
double customsFee(double value, const QString& currency, double usdCur, double eurCur);

}  // namespace tv
