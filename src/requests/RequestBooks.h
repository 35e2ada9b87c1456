#pragma once
// The request books of the requests tab without their widgets: book k is page k of
// PageControl4; its state lives in the per-book arrays of RequestsGlobals and its rows in
// the [row][book] tables of RequestBookRows (rows 2 .. new_zapros_cnt[k] are the book's
// request rows). Every grid operation works on the book's string matrix (row 0 and
// column 0 are the header cells), so it is tested without a window. The widgets (pages,
// views, painting, events) are in RequestBookGrid.h and FormMainRequests.cpp.
#include <QColor>
#include <QMultiHash>
#include <QPoint>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include "invoices/InvoicePricesRequest.h"
#include "requests/RequestsGlobals.h"

namespace tv {

class ClientGridModel;

struct RequestBookRows {
  bool lock_shablons = false;  // the post templates are locked until "Закрыть"
  // [row][book]
  QVector<QStringList> zapros_id, zapros_tnved, zapros_name, zapros_brand, zapros_fact, zapros_country,
      zapros_valuta, zapros_edizm, zapros_its, zapros_info, zapros_country_index, zapros_val_index;
  // per book: the rows holding each code, for the duplicate test
  QVector<QMultiHash<QString, int>> codeRows;
  // Resizes every table to rows x books keeping the entries.
  void resize(int rows, int books);
  int rows() const { return int(zapros_tnved.size()); }
  // The stored values of row r of a book (empty outside the tables).
  RequestRow row(int r, int book) const;
};
RequestBookRows& requestBookRows();

namespace requestbooks {

// The settlement variants from the reply of "CompPostReadAll": records cut at "<br>";
// one blank record when the reply holds none.
QVector<TCompAdd> parseAllComp(const QString& reply);
// Reloads all_post_comp from the service; a failure keeps the list and logs the error.
// Status texts go to the tools window's PanInfo, the list is swapped in on the window
// thread (any thread may call it; on the window thread the request runs on a pool thread
// while the windows stay live).
void readAllComp();

// The number of books that exist (0 after "Закрыть").
int bookCount();
// Book k's state for a new run: its arrays grown, the post, no template, no rows, its
// layout reset.
void resetBook(int k, const QString& postId, const QString& postMail);

// The default layout of a book's first request row: 12 columns, "n [letters]" headers,
// the fixed texts of row 1 and the numbers of rows 1 and 2.
void layOutBook(ClientGridModel& grid);
// Appends a request row to book k: refused (0) for a book that does not exist or when
// the book already holds the same code (and country, brand, name where they count).
// Returns the row's grid row.
int appendRequestRow(int k, const RequestRowInput& in);
// Shows stored row r of book k in its grid: the default layout with the first row, the
// row count r + 1 and the row's cells.
void showRequestRow(ClientGridModel& grid, int k, int r);

// Empties the rows of one book (its count back to 1) and keeps the other books.
void clearZapros(int k);
// Forgets every book and its rows ("Закрыть").
void releaseBooks();

// The labels the header writer and the role items write.
QString plainHeader(int col);                       // "3 [C]"
QString roleHeader(int col, const QString& label);  // "3[C] Страна"
// Rewrites the header row and the row numbers of book k's grid from its roles.
void WriteGridSvhHead(ClientGridModel& grid, const RequestsGlobals& g, int k);

// What a popup item of the book grids does.
enum class GridItem { N45, N46, N47, N48, N49, N52, N50, N51, N53, N54, N55, N56 };
struct ItemResult {
  bool changed = false;
  QString frCaption, lsCaption;  // new captions of PanFR, PanLS ("" = unchanged)
};
// Applies an item to book k at the pointed cell (col, row). Outside the grid's cells it
// does nothing. Role items also write their own label and run the header writer.
ItemResult applyGridItem(ClientGridModel& grid, RequestsGlobals& g, int k, GridItem item, int col, int row);

// The form converters: rewrite a book's countries (from its first row on) or currencies
// (from its first row's currency) in the chosen form. Throw on a database error.
void convertCountries(const QSqlDatabase& db, int k, int form);
void convertCurrencies(const QSqlDatabase& db, int k, int form);
// Rewrites a book's grid from its tables into its role columns (after a converter).
void rewriteGrid(ClientGridModel& grid, const RequestsGlobals& g, int k);

// What the painting of a book's cell depends on.
struct BookPaint {
  int col[13] = {};  // role columns by field code (1..9, 12)
  QString txt[13];   // role header texts
  QString date_txt;
  int date_cl = 0;
  int frs = 0, lst = 0;
};
BookPaint paintStateOf(const RequestsGlobals& g, int k);
// The brush of cell (c, r): the nine rules in order, a later one overriding. `pointed`
// is the pointed cell (column, row), -1 outside the cells.
QColor cellColour(const BookPaint& book, int c, int r, const QString& text, bool selected, QPoint pointed);

}  // namespace requestbooks
}  // namespace tv
