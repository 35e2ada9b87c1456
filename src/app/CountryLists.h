#pragma once
// The currencies (CountryVal) and countries (CountryVed) of the settings database: the
// shared arrays of IdentityGlobals and the items of the combos that list them.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "app/IdentityGlobals.h"

namespace tv {

struct CountryComboItems {
  // "(" + BukvKodValuta + ") " + NameValuta, in list order; item k = val_id[k].
  QStringList currencies;
  // NameCountry + " (" + Alpha2 + ")", in table order; these follow each country combo's
  // own first item, so item k (k >= 1) = cntr_id[k]. Empty when the table is.
  QStringList countries;
};

// The first items of the three country combos, which stand for no particular country.
inline const QString kCountryFromTable = QStringLiteral("Страна из таблицы");  // ComboBox2
inline const QString kOtherCountries = QStringLiteral("Другие страны");       // ComboBox6
inline const QString kAllCountries = QStringLiteral("По всем странам");       // ComboBox7

// Reads both tables into the arrays (emptied first) and the items. False and the
// database's error when a statement fails; what was read before the failure stays.
bool loadCountryLists(const QSqlDatabase& db, IdentityGlobals& g, CountryComboItems* items, QString* error);

}  // namespace tv
