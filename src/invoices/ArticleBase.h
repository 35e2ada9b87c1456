#pragma once
// The exchange of an article book with the service's shared article base: the texts
// sent for filling and for adding, the two requests, and the reading of the fill reply.
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <functional>

#include "invoices/ArticleBook.h"
#include "service/ServiceRequest.h"

namespace tv {

// A cell's text as it goes into a record: "#" and "|" separate the records' fields and
// the records, so they become blanks.
QString articleFieldText(const QString& cell);

// The three-letter code of a country cell (a Russian or English name, a two- or
// three-letter code, Cyrillic look-alike capitals allowed) from the local countries;
// "" when none matches or the cell is empty. Throws std::runtime_error when the
// countries cannot be read.
QString articleCountryCode(const QString& cell);

// Where the texts are taken from: the grid cell (c, r), and the country code of a
// country cell.
struct ArticleSource {
  std::function<QString(int col, int row)> cell;
  std::function<QString(const QString& countryCell)> country = articleCountryCode;
  std::function<void(int row)> progress;  // before each data row
};

// Row key text of filling: per data row r + "#" + article + "#" + producer + "#" +
// country + "#|".
QString articleKeyText(const ArticleGlobals& g, const ArticleSource& src);
// Row data text of adding: per data row the ten fields each followed by "#", then "|".
QString articleDataText(const ArticleGlobals& g, const ArticleSource& src);

// The requests (the convention's form fields, read time-out 55 s).
service::Request articleFillRequest(const QString& ident, const QString& keyText);
service::Request articleAddRequest(const QString& ident, const QString& dataText);
// The add reply counts as success when it holds "WORKTRUE" anywhere.
bool articleAddSucceeded(const QString& reply);

// The fields of a fill reply record, in the order of the header labels.
inline constexpr int kArticleFillFields = 8;
// "<TNV>", "<DSC>", "<TRM>", "<CNR>", "<CRR>", "<SPP>", "<SPI>", "<EDZ>"
const std::array<const char*, kArticleFillFields>& articleFillTags();
// "Тн вэд", "Описание", "Торговая марка / Бренд", "Страна", "Стоимость", "Импортер",
// "Импортер ИНН", "Ед. измерения" (the same order)
const std::array<const char*, kArticleFillFields>& articleFillLabels();
// The role column of fill field i (0 when not assigned).
int articleFillRoleColumn(const ArticleGlobals& g, int field);
// The order in which the header labels go into the role columns: code, description,
// brand, price, country, unit, importer, importer's tax number.
const std::array<int, kArticleFillFields>& articleFillLabelOrder();

struct ArticleFillRecord {
  int row = 0;
  std::array<QString, kArticleFillFields> values;
};
// The records of a fill reply; a record whose "<RI>" is not all digits is left out.
// With allFields, the two characters "\n" (either case) in a record become a line break.
QVector<ArticleFillRecord> parseArticleFillReply(const QString& reply, bool allFields);

}  // namespace tv
