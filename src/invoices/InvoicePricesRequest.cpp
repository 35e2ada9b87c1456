/*
 * Carries a request row from the calculation's input to the cells of a request book and tells
 * whether a grid row already covers an input. requestBookHeaders, requestGridCells and the indexes
 * in isDuplicateRequestRow share one column order, with code in 2, name in 3, brand in 4 and
 * country in 7, so a moved column must change in all three.
 */
#include "invoices/InvoicePricesRequest.h"

#include "common/myfunc.h"

namespace tv {

RequestRow makeRequestRow(const RequestRowInput& in, int count) {
  RequestRow r;
  // Ids run one behind the count: count 1 gives "0".
  r.zapros_id = QString::number(count - 1);
  r.zapros_tnved = in.code.trimmed();
  r.zapros_its = in.its;
  r.zapros_country = in.hasCountry ? in.country : in.fileCountryEn;
  r.zapros_country_index = in.hasCountry ? QStringLiteral("0") : QStringLiteral("1");
  r.zapros_brand = in.hasBrand ? in.brand : QString();
  r.zapros_name = in.name;
  r.zapros_fact = in.maker;
  r.zapros_valuta = in.currency;
  r.zapros_val_index = QStringLiteral("1");
  r.zapros_edizm = in.hasUnit ? in.unit : QStringLiteral("кг");
  return r;
}

bool isDuplicateRequestRow(const QStringList& g, const RequestRowInput& in) {
  if (g.value(2) != in.code.trimmed()) return false;
  // A field the input lacks ends the comparison as a match: without a country the same code is
  // enough, without a brand the code and country are.
  if (!in.hasCountry) return true;
  if (g.value(7) != in.country) return false;
  if (!in.hasBrand) return true;
  if (g.value(4) != in.brand) return false;
  return !in.distinguishName || g.value(3) == in.name;
}

QStringList requestBookHeaders() {
  return {QStringLiteral("1"),
          QStringLiteral("№"),
          QStringLiteral("КОД ТН ВЭД ТС "),
          QStringLiteral("НАИМЕНОВАНИЕ ТОВАРА"),
          QStringLiteral("МАРКА / БРЕНД"),
          QStringLiteral("ОПИСАНИЕ ГРУППЫ"),
          QStringLiteral("ПРОИЗВОДИТЕЛЬ"),
          QStringLiteral("СТРАНА"),
          QStringLiteral("ВАЛЮТА"),
          QStringLiteral("ЕДИНИЦА ИЗМЕРЕНИЯ"),
          QStringLiteral("ПРИЗНАК СЕЗОННОСТИ"),
          QStringLiteral("Согласованный уровень импортных цен ")};
}

QStringList requestGridCells(const RequestRow& r, int count) {
  return {QString::number(count), r.zapros_id,    r.zapros_tnved, r.zapros_name,
          r.zapros_brand,         QString(),      r.zapros_fact,  r.zapros_country,
          r.zapros_valuta,        r.zapros_edizm, QString(),      r.zapros_its};
}

}  // namespace tv
