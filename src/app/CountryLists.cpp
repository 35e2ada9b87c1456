/*
 * Loads currencies and countries from the database into the parallel lists of the identity globals
 * and builds the combo box texts beside them. Entries with the same index belong together, so each
 * row must add to every list of its group.
 */
#include "app/CountryLists.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace tv {

bool loadCountryLists(const QSqlDatabase& db, IdentityGlobals& g, CountryComboItems* items, QString* error) {
  // Everything is emptied first, so a failed load leaves no old data. If only the country query
  // fails, the currencies are already filled when false is returned.
  g.val_id.clear();
  g.val_nm.clear();
  g.val_buk.clear();
  g.cntr_id.clear();
  g.cntr_nmru.clear();
  g.cntr_nmen.clear();
  g.cntr_buk2.clear();
  g.cntr_buk3.clear();
  *items = CountryComboItems{};

  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT CountryVal.Id, CountryVal.NameValuta, CountryVal.BukvKodValuta "
                             "FROM CountryVal "
                             "ORDER BY CountryVal.ChastoIspolsuemye, CountryVal.Osnovnaya"))) {
    if (error) *error = q.lastError().text();
    return false;
  }
  while (q.next()) {
    g.val_id << QString::number(q.value(0).toLongLong());
    g.val_nm << q.value(1).toString();
    g.val_buk << q.value(2).toString();
    items->currencies << QStringLiteral("(") + g.val_buk.last() + QStringLiteral(") ") + g.val_nm.last();
  }
  q.finish();

  // The table's own order: its key order.
  if (!q.exec(QStringLiteral("SELECT CountryVed.Id, CountryVed.NameCountry, CountryVed.EnglCountry, "
                             "CountryVed.Alpha2, CountryVed.Alpha3 FROM CountryVed ORDER BY CountryVed.rowid"))) {
    if (error) *error = q.lastError().text();
    return false;
  }
  // The blank element is added with the first row, so an empty table leaves the lists empty.
  bool first = true;
  while (q.next()) {
    if (first) {  // element 0: no particular country
      g.cntr_id << QStringLiteral("0");
      g.cntr_nmru << QString();
      g.cntr_nmen << QString();
      g.cntr_buk2 << QString();
      g.cntr_buk3 << QString();
      first = false;
    }
    g.cntr_id << QString::number(q.value(0).toLongLong());
    g.cntr_nmru << q.value(1).toString();
    g.cntr_nmen << q.value(2).toString();
    g.cntr_buk2 << q.value(3).toString();
    g.cntr_buk3 << q.value(4).toString();
    // The blank element gets no combo text, so countries item 0 belongs to index 1 of the lists.
    items->countries << g.cntr_nmru.last() + QStringLiteral(" (") + g.cntr_buk2.last() + QStringLiteral(")");
  }
  q.finish();
  return true;
}

}  // namespace tv
