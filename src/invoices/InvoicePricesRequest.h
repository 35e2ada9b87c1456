#pragma once
// Rows of a post's request book that the invoice calculation adds when a row needs a
// price from that post.
#include <QString>
#include <QStringList>
#include <QVector>

namespace tv {

// What one invoice row gives its request-book row.
struct RequestRowInput {
  QString code;     // the row's code (trimmed when stored)
  QString name;     // description cell, empty without that column
  QString brand;    // brand cell
  QString maker;    // maker cell
  QString country;  // country cell
  QString unit;     // unit cell
  QString its;      // the row's "ИТС2+ [" cell of the book
  bool hasCountry = false;
  bool hasBrand = false;
  bool hasUnit = false;
  bool distinguishName = false;  // "Различать по описанию"
  QString fileCountryEn;         // the English name of the file's country (no country column)
  QString currency;              // the invoice currency's letter code
};

// The twelve request-book texts of a row: index 0 running number ... in the order of the
// book's arrays (zapros_*).
struct RequestRow {
  QString zapros_id, zapros_tnved, zapros_name, zapros_brand, zapros_fact, zapros_country, zapros_valuta,
      zapros_edizm, zapros_its, zapros_info, zapros_country_index, zapros_val_index;
};

// The values of a new row that becomes the book's row `count` (its running number is
// count - 1).
RequestRow makeRequestRow(const RequestRowInput& in, int count);

// A book grid row already holding this row: same code (column 2) and, where the invoice
// distinguishes them, the same country (7), brand (4) and description (3).
bool isDuplicateRequestRow(const QStringList& gridRow, const RequestRowInput& in);

// The header texts of row 1 of a laid-out book (columns 0 to 11).
QStringList requestBookHeaders();
// The grid cells of a row (columns 0 to 11) for grid row `count`.
QStringList requestGridCells(const RequestRow& row, int count);

}  // namespace tv
