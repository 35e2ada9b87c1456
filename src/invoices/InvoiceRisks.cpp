/*
 * Splits a row's risk reply into parallel lists, one per record field, and turns them into cell
 * writes to the right of the result columns. NewFind_out_rsk must fill the state before riskWrites
 * reads it. The first record becomes a full block with cost, duty and VAT at its risk level, while
 * later ones give order, clarification and level. The lists are as long as the largest reply seen
 * so far, so my_rsk_cnt, not the list length, says how many entries belong to the current row.
 */
#include "invoices/InvoiceRisks.h"

#include "common/RuFormat.h"
#include "common/myfunc.h"
#include "invoices/InvoiceSettle.h"
#include "service/Tags.h"

namespace tv {

namespace {
QString tag(const char* name, const QString& record) {
  const QString n = QString::fromLatin1(name);
  return myfunc::FindTag2(QLatin1Char('<') + n + QLatin1Char('>'),
                          QStringLiteral("</") + n + QLatin1Char('>'), record);
}

// The grid shows what the sheet shows in its general format.
QString shown(double v) { return ru::floatToStr(v); }

// A level that cannot be read counts as 0 in the sums, while riskWrites still passes the raw text
// on for the grid.
double levelOf(const QString& zn) {
  bool ok = false;
  const double v = myfunc::PointReplaceSql(myfunc::ClearDigitalsCurr(zn), &ok);
  return ok ? v : 0.0;
}
}  // namespace

void NewFind_out_rsk(const QString& reply, RiskState& st) {
  // The count is reset before the early return: after an empty reply the lists still hold the
  // previous row's texts, and a count of 0 keeps riskWrites away from them.
  st.my_rsk_cnt = 0;
  if (reply.isEmpty()) return;
  const QStringList records = myfunc::SplitRecords(reply, QStringLiteral("<br>"));
  // After a reply of 3 records, a reply of 1 still makes lists of 3, with the last two entries
  // empty.
  st.my_rsk = std::max(st.my_rsk, int(records.size()));
  QStringList* arrays[] = {&st.my_prikaz_rsk, &st.my_tnved_rsk,   &st.my_brend_rsk,
                           &st.my_utoch_rsk,  &st.my_country_rsk, &st.my_edizm_rsk};
  for (QStringList* a : arrays) {
    a->clear();
    for (int i = 0; i < st.my_rsk; ++i) a->append(QString());
  }
  st.my_rsk_cnt = int(records.size());
  for (int i = 0; i < records.size(); ++i) {
    const QString& r = records[i];
    st.my_prikaz_rsk[i] = tag("NM", r);
    st.my_tnved_rsk[i] = tag("TNM", r);
    st.my_brend_rsk[i] = tag("BD", r);
    st.my_utoch_rsk[i] = tag("UT", r);
    st.my_country_rsk[i] = tag("ZN", r);
    st.my_edizm_rsk[i] = tag("EDIZ", r);
  }
}

// This leaves spare room: with L = 20 and 2 records the last cell used is 20 + 4 + 9 = 33, and the
// result is 39.
int riskGridColumns(int lastCols, int maxRecords) { return lastCols + 4 * maxRecords + 11; }

QVector<CellWrite> riskWrites(const RiskState& st, int row, int L, int netCol, std::optional<double> net,
                              int poshCol, double poshRate) {
  QVector<CellWrite> out;
  auto headed = [](CellWrite w, const char* header) {
    w.header = QString::fromUtf8(header);
    return w;
  };
  for (int r = 0; r < st.my_rsk_cnt; ++r) {
    const QString nm = st.my_prikaz_rsk.value(r), ut = st.my_utoch_rsk.value(r),
                  zn = st.my_country_rsk.value(r);
    const double level = levelOf(zn);
    if (r == 0) {
      QVector<CellWrite> w;
      w << headed(CellWrite::txt(row, L + 2, nm, nm), "Приказ+")
        << headed(CellWrite::txt(row, L + 3, ut, ut), "Уточнение+")
        << headed(CellWrite::num(row, L + 4, level, zn), "Риск+");
      const QString lRisk = cellName(L + 4, row), lSt = cellName(L + 5, row), lPl = cellName(L + 6, row),
                    lNds = cellName(L + 7, row), lNdsPl = cellName(L + 8, row);
      // These are placeholders: without a net column the headers still appear over empty amounts.
      // With one, all but the VAT rate are replaced below.
      CellWrite st5 = headed(CellWrite::gridOnly(row, L + 5, QString()), "Ст.Риск+");
      CellWrite st6 = headed(CellWrite::gridOnly(row, L + 6, QString()), "Пл.Риск+");
      CellWrite st7 = headed(CellWrite::num(row, L + 7, kSettleVatRate, shown(kSettleVatRate)), "Ндс.Риск+");
      CellWrite st8 = headed(CellWrite::gridOnly(row, L + 8, QString()), "Ндс.Пл.Риск+");
      CellWrite st9 = headed(CellWrite::gridOnly(row, L + 9, QString()), "Итого.Пл.Риск+");
      if (netCol > 0) {
        // Net 10 at level 2 with a rate of 5 gives a cost of 20 and a duty of 1, and VAT is taken
        // on 21.
        const double cost = net ? *net * level : 0.0;
        const double duty = cost * poshRate / 100.0;
        const double vat = (cost + duty) * kSettleVatRate / 100.0;
        // A formula over a net cell holding text would be an error and spread to the amounts built
        // on it, so a plain 0 is written instead.
        if (net)
          st5 = headed(CellWrite::formula(row, L + 5,
                                          QLatin1Char('=') + cellName(netCol, row) + QLatin1Char('*') + lRisk,
                                          cost, shown(cost)),
                       "Ст.Риск+");
        else
          st5 = headed(CellWrite::num(row, L + 5, 0, shown(0)), "Ст.Риск+");
        st6 = headed(CellWrite::formula(row, L + 6,
                                        QLatin1Char('=') + lSt + QLatin1Char('*') + cellName(poshCol, row) +
                                            QStringLiteral("/100"),
                                        duty, shown(duty)),
                     "Пл.Риск+");
        st8 = headed(CellWrite::formula(row, L + 8,
                                        QStringLiteral("=(") + lSt + QLatin1Char('+') + lPl +
                                            QStringLiteral(")*") + lNds + QStringLiteral("/100"),
                                        vat, shown(vat)),
                     "Ндс.Пл.Риск+");
        st9 = headed(CellWrite::formula(row, L + 9, QLatin1Char('=') + lPl + QLatin1Char('+') + lNdsPl,
                                        duty + vat, shown(duty + vat)),
                     "Итого.Пл.Риск+");
      }
      w << st5 << st6 << st7 << st8 << st9;
      for (CellWrite& c : w) c.wrap = true;
      out << w;
    } else if (!nm.isEmpty()) {
      // The column follows from r, so a skipped record leaves its slot blank. Record 1 starts at L
      // + 11 and record 2 at L + 15, with an empty column between them.
      const int c = L + 4 * r + 7;
      out << headed(CellWrite::txt(row, c, nm, nm), "Приказ+")
          << headed(CellWrite::txt(row, c + 1, ut, ut), "Уточнение+")
          << headed(CellWrite::num(row, c + 2, level, zn), "Риск+");
    }
  }
  return out;
}

}  // namespace tv
