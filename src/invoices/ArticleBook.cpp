/*
 * Holds the state of the article book and the rules computed from it: which column has which role,
 * which rows are data, which buttons are enabled, how cells are coloured and how a pasted text is
 * split. One ArticleGlobals object is shared through article(), while the rule functions take the
 * state as a parameter and change nothing in it. Reading a sheet returns its cells and row bounds
 * without storing them, so the caller has to copy the bounds into the state before the button and
 * colour rules can see them.
 */
#include "invoices/ArticleBook.h"

#include <QFileInfo>
#include <cmath>

#include "common/SafeFile.h"
#include "common/myfunc.h"
#include "excel/Workbook.h"

namespace tv {

ArticleGlobals& article() {
  static ArticleGlobals g;
  return g;
}

// Returns a reference to the member itself, so that callers can assign a column through it, as
// resetRoles does.
int& ArticleGlobals::roleColumn(ArticleRole role) {
  switch (role) {
    case ArticleRole::Art: return col_art_art;
    case ArticleRole::Tnved: return col_tnved_art;
    case ArticleRole::Info: return col_info_art;
    case ArticleRole::Producer: return col_producer_art;
    case ArticleRole::Brend: return col_brend_art;
    case ArticleRole::Curr: return col_curr_art;
    case ArticleRole::Country: return col_country_art;
    case ArticleRole::Importer: return col_importer_art;
    case ArticleRole::Inn: return col_inn_art;
    case ArticleRole::Ediz: return col_ediz_art;
  }
  // Reached only by a value outside the ten enumerators; a reference must still be returned.
  return col_art_art;
}

int ArticleGlobals::roleColumn(ArticleRole role) const {
  // The non-const overload only picks a member and writes nothing, and the result leaves here as a
  // copy, so the const object stays unchanged.
  return const_cast<ArticleGlobals*>(this)->roleColumn(role);
}

void ArticleGlobals::resetRoles() {
  // Goes by the table of articleRoleItems, so a role added to the enum but not to that table would
  // be neither reset here nor found by isRoleColumn.
  for (const ArticleRoleItem& item : articleRoleItems()) roleColumn(item.role) = 0;
}

bool ArticleGlobals::isRoleColumn(int c) const {
  // Unassigned roles hold 0, so without this test the header column 0 would count as a role
  // column.
  if (c <= 0) return false;
  for (const ArticleRoleItem& item : articleRoleItems())
    if (roleColumn(item.role) == c) return true;
  return false;
}

const QVector<ArticleRoleItem>& articleRoleItems() {
  static const QVector<ArticleRoleItem> items = {
      {ArticleRole::Art, "N15", "Артикул", "Артикул"},
      {ArticleRole::Tnved, "N16", "Код ТНВЭД", "Код ТНВЭД"},
      {ArticleRole::Info, "N17", "Описание", "Описание"},
      {ArticleRole::Producer, "N18", "Производитель", "Производитель"},
      {ArticleRole::Brend, "N19", "Бренд/Торговая марка", "Бренд"},
      {ArticleRole::Curr, "N110", "Цена за 1 е.д.", "Цена"},
      {ArticleRole::Country, "N20", "Страна (Буквеный код)", "Страна"},
      {ArticleRole::Importer, "N21", "Импортер", "Импортер"},
      {ArticleRole::Inn, "N22", "Импортер ИНН", "Импортер ИНН"},
      {ArticleRole::Ediz, "N23", "Единица измерения", "Ед. измерения"},
  };
  return items;
}

QString articlePlainHeader(int col) {
  return QString::number(col) + QStringLiteral(" [") + myfunc::ColsExcel(col) + QLatin1Char(']');
}

QString articleRoleHeader(int col, const QString& label) {
  return QString::number(col) + QLatin1Char('[') + myfunc::ColsExcel(col) + QStringLiteral("] ") + label;
}

ArticleSheetCells readArticleCells(const excel::Block& block) {
  ArticleSheetCells out;
  out.rows = block.rows();
  out.cols = block.cols();
  out.cells.resize(out.rows);
  for (int r = 1; r <= out.rows; ++r) {
    QStringList& line = out.cells[r - 1];
    line.reserve(out.cols);
    for (int c = 1; c <= out.cols; ++c) {
      const excel::Value& v = block.at(r, c);
      QString cell;
      QString key;
      if (!v.isError()) {
        const QString text = v.text();
        if (!QString(text).remove(QLatin1Char(' ')).isEmpty()) {
          cell = text.trimmed();
          // The key serves only the ten-digit test: "8471 30 000 0" gives the key "8471300000",
          // while other texts keep their inner blanks in the grid.
          key = QString(cell).remove(QLatin1Char(' ')).trimmed();
        }
      }
      if (!cell.isEmpty() && myfunc::JustDigits(key) && key.size() == 10) {
        // The first code fixes inl and each later one moves ind. Codes in rows 3, 5 and 9 give 3
        // and 9, so rows between them without a code belong to the data too.
        if (out.inl < 0) out.inl = r;
        out.ind = r;
        if (myfunc::JustDigitsSpace(cell)) cell = myfunc::ClearDigitals(cell);
      }
      // Blank and error cells are appended as well; otherwise the following cells would slip one
      // column to the left.
      line << cell;
    }
  }
  return out;
}

QString articleWorkingCopyName(const QString& path) {
  const QFileInfo fi(path);
  const QString name = fi.fileName();
  // Only the file name is searched, so a dot in a folder name does not count. The last dot
  // decides: "a.b.xlsx" becomes "a.b_tmp.xlsx".
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  const QString folder = path.left(path.size() - name.size());
  if (dot < 0) return folder + name + QStringLiteral("_tmp");
  return folder + name.left(dot) + QStringLiteral("_tmp") + name.mid(dot);
}

bool remakeArticleWorkingCopy(const QString& path, QString* copy, QString* error) {
  *copy = articleWorkingCopyName(path);
  // The name is already stored in *copy here, so it is set even when the copying fails; only the
  // return value tells whether the copy was made.
  safefile::removeStaleTemps(QFileInfo(*copy).absolutePath());
  return safefile::copyAtomic(path, *copy, safefile::kSharedFile, error);
}

// Both buttons need the article and producer columns and a non-empty row range. Adding also needs
// a code or a price column.
ArticleButtons articleButtonRule(const ArticleGlobals& g) {
  const bool key = g.col_art_art > 0 && g.col_producer_art > 0;
  const bool rows = g.inl_article > 0 && g.ind_article >= g.inl_article;
  ArticleButtons b;
  b.fill = key && rows;
  b.add = key && rows && (g.col_tnved_art > 0 || g.col_curr_art > 0);
  return b;
}

// The checks run from weakest to strongest, and a later one overwrites the colour. In the header
// row the grey of the current column therefore beats the role colour, but in the header column the
// first and last data rows keep the role colour even when current.
QColor articleCellColour(const ArticleGlobals& g, int col, int row, bool cellEmpty) {
  const QColor roleHead(180, 238, 238);
  QColor colour;  // the window colour
  if (!cellEmpty && g.isRoleColumn(col) && row >= g.inl_article && row <= g.ind_article && row > 0)
    colour = QColor(209, 238, 238);
  if (row == 0 || col == 0) colour = QColor(255, 255, 225);  // the info-tip colour
  if (row == 0 && g.isRoleColumn(col)) colour = roleHead;
  if ((col == 0 && row != 0 && row == g.glrow_article) || (row == 0 && col != 0 && col == g.glcol_article))
    colour = QColor(192, 192, 192);
  // Without a book inl_article is 0; the row > 0 test keeps the corner cell from matching it.
  if (col == 0 && row > 0 && (row == g.inl_article || row == g.ind_article)) colour = roleHead;
  return colour;
}

ArticlePaste articlePastePlan(const QString& clip) {
  ArticlePaste p;
  p.lineFeeds = int(clip.count(QLatin1Char('\n')));
  if (p.lineFeeds == 0) {
    p.text = clip.trimmed();
    return p;
  }
  // A full block of n lines with k cells holds n * (k - 1) tabs, so (t + n) / n gives k: 3 lines
  // with 6 tabs give 3. Uneven lines are averaged: 2 lines with 3 tabs give 2.5, rounded to 2.
  const int n = p.lineFeeds;
  const int t = int(clip.count(QLatin1Char('\t')));
  // halves to the even one, as the rounding of the workstation's arithmetic
  p.cellsPerLine = int(std::nearbyint(double(t + n) / double(n)));
  if (p.cellsPerLine < 1) p.cellsPerLine = 1;
  // A single line feed counts as the end of one line, so the text goes into one cell, with any
  // inner tabs kept.
  if (n == 1) {
    p.text = clip.trimmed();
    return p;
  }
  p.single = false;
  const int k = p.cellsPerLine;
  int from = 0;
  for (int j = 0; j < n; ++j) {
    // The loop runs once per counted line feed, so indexOf finds one each time.
    const int lf = int(clip.indexOf(QLatin1Char('\n'), from));
    QString line = clip.mid(from, lf - from + 1);
    from = lf + 1;
    QStringList cells;
    for (int i = 0; i < k - 1; ++i) {
      const int tab = int(line.indexOf(QLatin1Char('\t')));
      if (tab < 0) {
        // a short line fills the cells from the left; the rest stay empty
        cells << line.trimmed();
        // Emptied so that the remaining cells come out blank: with k = 4, "a", tab, "b" gives "a",
        // "b", "", "".
        line.clear();
      } else {
        cells << line.left(tab + 1).trimmed();
        line = line.mid(tab + 1);
      }
    }
    // Takes whatever is left, so a line with more than k - 1 tabs keeps the surplus, tabs
    // included, in its last cell.
    cells << line.trimmed();
    p.rows << cells;
  }
  return p;
}

}  // namespace tv
