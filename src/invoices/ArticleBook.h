#pragma once
// The article book on the tab "Артикул": its state, the reading of a sheet into the
// grid, the column roles with their headers, the button rule, the cell colours and the
// paste layout. Plain logic: the tab's handlers (FormMainArticle.cpp) drive it.
//
// The article book keeps its own last cell and working copy: it never reads or changes
// the client book's state.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tv {

namespace excel {
class Block;
}

// The ten column roles of an article book, in the order of the popup menu's items.
enum class ArticleRole { Art, Tnved, Info, Producer, Brend, Curr, Country, Importer, Inn, Ediz };
inline constexpr int kArticleRoleCount = 10;

struct ArticleGlobals {
  QString file_open_article;   // the workbook as the user chose it
  QString file_excel_article;  // the path recorded at opening (empty for a "_tmp" file)
  int inl_article = 0;         // first data row (sheet row number); 0 without a book
  int ind_article = 0;         // last data row
  // the column of each field, 0 = not assigned
  int col_art_art = 0;
  int col_tnved_art = 0;
  int col_producer_art = 0;
  int col_brend_art = 0;
  int col_info_art = 0;
  int col_curr_art = 0;
  int col_country_art = 0;
  int col_ediz_art = 0;
  int col_importer_art = 0;
  int col_inn_art = 0;
  // the cell under the mouse pointer or last selected
  int glcol_article = 0;
  int glrow_article = 0;
  // a mouse-drag selection in progress and its start cell
  bool dw_select_article = false;
  int glcol_dw_article = 0;
  int glrow_dw_article = 0;
  // the last used cell of the article sheet (the book's own, not the client book's)
  int col_next = 0;
  int row_next = 0;

  int& roleColumn(ArticleRole role);
  int roleColumn(ArticleRole role) const;
  void resetRoles();
  // True when column c carries any of the ten roles.
  bool isRoleColumn(int c) const;
};

// The article book of the main window (window thread only).
ArticleGlobals& article();

// One popup item of a role: its object name, caption and the label of its header.
struct ArticleRoleItem {
  ArticleRole role;
  const char* item;     // "N15"
  const char* caption;  // "Артикул"
  const char* label;    // "Артикул"
};
const QVector<ArticleRoleItem>& articleRoleItems();

// Header texts: a column without a role "3 [C]", with one "3[C] Цена".
QString articlePlainHeader(int col);
QString articleRoleHeader(int col, const QString& label);

// What the reading of a sheet gives: cells[r - 1][c - 1] is the grid cell (c, r).
struct ArticleSheetCells {
  int rows = 0;
  int cols = 0;
  QVector<QStringList> cells;
  int inl = -1;  // first row with a ten-digit cell, -1 when none
  int ind = 0;   // last such row, 0 when none
};
// The cell rule of the client book applied to a used block: error values and blank
// cells stay empty, other texts are trimmed; a cell of exactly ten digits (blanks
// ignored) marks a data row, and one written with blanks becomes its ten digits.
ArticleSheetCells readArticleCells(const excel::Block& block);

// "Счет.xlsx" -> "Счет_tmp.xlsx" in the same folder; a name without an extension
// gets "_tmp" at its end.
QString articleWorkingCopyName(const QString& path);
// Makes the working copy of `path` afresh: copied beside it, synced and renamed over the
// old copy, so that a kill at any moment leaves the old copy or the new one. Temporary
// files that killed copies left in the folder are removed first. `copy` gets its name.
bool remakeArticleWorkingCopy(const QString& path, QString* copy, QString* error = nullptr);

// The button rule: which of the two exchange buttons may be pressed.
struct ArticleButtons {
  bool add = false;   // "Добавить в базу"
  bool fill = false;  // "Заполнить"
};
ArticleButtons articleButtonRule(const ArticleGlobals& g);

// Cell colours of the grid (c, r) with row 0 and column 0 as headers. An invalid colour
// means the window colour. Selected cells take the selection colour from the view.
QColor articleCellColour(const ArticleGlobals& g, int col, int row, bool cellEmpty);
inline QColor articleSelectionColour() { return QColor(139, 197, 248); }

// How a clipboard text is pasted at (glcol, glrow).
struct ArticlePaste {
  bool single = true;       // the whole trimmed text into the one cell
  QString text;             // that text
  int lineFeeds = 0;        // n
  int cellsPerLine = 0;     // k
  QVector<QStringList> rows;  // k cells for each of the n lines (when !single)
};
ArticlePaste articlePastePlan(const QString& clip);

}  // namespace tv
