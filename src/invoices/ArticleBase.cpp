/*
 * Turns the data rows of an article book into delimited texts, puts those texts into service
 * requests, and cuts the fill reply back into records by row number. Both text builders walk the
 * rows from inl_article to ind_article and read each cell through ArticleSource. Country cells go
 * through its country function, by default a database lookup that can throw and so end the
 * building of the whole text. A fill field is known by its index 0 to 7, which the tags, labels,
 * role columns and parsed values share, so a change of order must reach all of them and
 * articleFillLabelOrder.
 */
#include "invoices/ArticleBase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

#include "app/Db.h"
#include "common/myfunc.h"
#include "service/Tags.h"

namespace tv {

QString articleFieldText(const QString& cell) {
  QString s = cell;
  s.replace(QLatin1Char('#'), QLatin1Char(' '));
  s.replace(QLatin1Char('|'), QLatin1Char(' '));
  return s;
}

QString articleCountryCode(const QString& cell) {
  // An empty cell returns before the database is touched, so it cannot throw even when the
  // countries cannot be opened.
  if (cell.isEmpty()) return QString();
  QSqlDatabase db = Db::connection(DbFile::Sett);
  if (!db.isOpen()) throw std::runtime_error(Db::lastError(DbFile::Sett).toStdString());
  const QString latin = myfunc::ChekEnglish(cell);
  QSqlQuery q(db);
  // Names and codes compare as the user wrote them, whatever their case.
  q.prepare(QStringLiteral(
      "SELECT CountryVed.Id, CountryVed.NameCountry, CountryVed.EnglCountry, CountryVed.Alpha2, "
      "CountryVed.Alpha3 FROM CountryVed "
      "WHERE lowerfold(CountryVed.NameCountry) = lowerfold(?) OR lowerfold(CountryVed.EnglCountry) = lowerfold(?) "
      "OR lowerfold(CountryVed.Alpha2) = lowerfold(?) OR lowerfold(CountryVed.Alpha3) = lowerfold(?) "
      "ORDER BY CountryVed.rowid"));
  // The bindings follow the placeholders: the cell as written is compared with NameCountry, its
  // converted form with the English name and the two codes.
  q.addBindValue(cell);
  q.addBindValue(latin);
  q.addBindValue(latin);
  q.addBindValue(latin);
  if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
  // Each match overwrites the one before, so with several matches the row with the highest rowid
  // decides. Without the ORDER BY the result would be left to the database.
  QString code;
  while (q.next()) code = q.value(4).toString();
  return code;
}

namespace {

QString cellOf(const ArticleSource& src, int col, int row) {
  // Columns count from 1 and 0 means not assigned. Such a field is sent empty rather than dropped,
  // which keeps the later fields at their positions.
  return col > 0 ? articleFieldText(src.cell(col, row)) : QString();
}

QString countryOf(const ArticleGlobals& g, const ArticleSource& src, int row) {
  if (g.col_country_art <= 0) return QString();
  return articleFieldText(src.country(src.cell(g.col_country_art, row)));
}

}  // namespace

QString articleKeyText(const ArticleGlobals& g, const ArticleSource& src) {
  QString out;
  // Without a book inl_article is 0, so the r >= 1 test ends the loop at once and the text is
  // empty.
  for (int r = g.inl_article; r >= 1 && r <= g.ind_article; ++r) {
    if (src.progress) src.progress(r);
    // Row 5 with article A1, producer Acme and no country gives "5#A1#Acme##|". The sheet row
    // number comes first so that a reply record can name its row.
    out += QString::number(r) + QLatin1Char('#') + cellOf(src, g.col_art_art, r) + QLatin1Char('#') +
           cellOf(src, g.col_producer_art, r) + QLatin1Char('#') + countryOf(g, src, r) + QStringLiteral("#|");
  }
  return out;
}

QString articleDataText(const ArticleGlobals& g, const ArticleSource& src) {
  QString out;
  for (int r = g.inl_article; r >= 1 && r <= g.ind_article; ++r) {
    if (src.progress) src.progress(r);
    // The records here carry no row number and no field names, so a value is known only by its
    // place among the ten.
    const QStringList fields = {cellOf(src, g.col_art_art, r),      cellOf(src, g.col_tnved_art, r),
                                cellOf(src, g.col_info_art, r),     cellOf(src, g.col_producer_art, r),
                                cellOf(src, g.col_brend_art, r),    countryOf(g, src, r),
                                cellOf(src, g.col_importer_art, r), cellOf(src, g.col_inn_art, r),
                                cellOf(src, g.col_curr_art, r),     cellOf(src, g.col_ediz_art, r)};
    for (const QString& f : fields) out += f + QLatin1Char('#');
    out += QLatin1Char('|');
  }
  return out;
}

service::Request articleFillRequest(const QString& ident, const QString& keyText) {
  service::Request req;
  req.fields = {QStringLiteral("READBASEART=") + ident, QStringLiteral("DATEART=") + keyText};
  req.readTimeoutMs = 55000;
  req.decoding = service::ReplyDecoding::Text;
  req.acceptCharset = QStringLiteral("utf8");
  return req;
}

service::Request articleAddRequest(const QString& ident, const QString& dataText) {
  service::Request req;
  req.fields = {QStringLiteral("WRITEBASEART=") + ident, QStringLiteral("DATEART=") + dataText};
  req.readTimeoutMs = 55000;
  req.decoding = service::ReplyDecoding::Text;
  return req;
}

bool articleAddSucceeded(const QString& reply) { return reply.contains(QStringLiteral("WORKTRUE")); }

const std::array<const char*, kArticleFillFields>& articleFillTags() {
  static const std::array<const char*, kArticleFillFields> tags = {"TNV", "DSC", "TRM", "CNR",
                                                                  "CRR", "SPP", "SPI", "EDZ"};
  return tags;
}

const std::array<const char*, kArticleFillFields>& articleFillLabels() {
  static const std::array<const char*, kArticleFillFields> labels = {
      "Тн вэд", "Описание", "Торговая марка / Бренд", "Страна", "Стоимость", "Импортер", "Импортер ИНН",
      "Ед. измерения"};
  return labels;
}

// Article and producer have no case here, since they are the key that is sent and not fields that
// are filled. Field 4, for example, gives the price column col_curr_art.
int articleFillRoleColumn(const ArticleGlobals& g, int field) {
  switch (field) {
    case 0: return g.col_tnved_art;
    case 1: return g.col_info_art;
    case 2: return g.col_brend_art;
    case 3: return g.col_country_art;
    case 4: return g.col_curr_art;
    case 5: return g.col_importer_art;
    case 6: return g.col_inn_art;
    case 7: return g.col_ediz_art;
    default: return 0;
  }
}

// The entries are fill field indexes, not columns: the fourth entry, 4, stands for "Стоимость",
// which is thus handled before "Страна" with index 3.
const std::array<int, kArticleFillFields>& articleFillLabelOrder() {
  // code, description, brand, price, country, unit, importer, importer's tax number
  static const std::array<int, kArticleFillFields> order = {0, 1, 2, 4, 3, 7, 5, 6};
  return order;
}

QVector<ArticleFillRecord> parseArticleFillReply(const QString& reply, bool allFields) {
  QVector<ArticleFillRecord> out;
  // The record is taken by value because the line break replacement below changes it.
  for (QString record : myfunc::SplitRecords(reply)) {
    if (allFields) {
      record.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
      record.replace(QStringLiteral("\\N"), QStringLiteral("\n"));
    }
    const QString ri = myfunc::FindTag2(QStringLiteral("<RI>"), QStringLiteral("</RI>"), record);
    if (!myfunc::JustDigits(ri)) continue;
    ArticleFillRecord rec;
    bool ok = false;
    rec.row = ri.toInt(&ok);
    // Digits alone do not make a usable row number: 99999999999 does not fit an int, so toInt
    // fails and the record is skipped.
    if (!ok) continue;
    for (int i = 0; i < kArticleFillFields; ++i) {
      const QString tag = QString::fromLatin1(articleFillTags()[i]);
      rec.values[i] = myfunc::FindTag2(QLatin1Char('<') + tag + QLatin1Char('>'),
                                       QStringLiteral("</") + tag + QLatin1Char('>'), record);
    }
    out << rec;
  }
  return out;
}

}  // namespace tv
