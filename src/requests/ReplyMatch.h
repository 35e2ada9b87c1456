#pragma once
// Recognising a post's reply workbook by one of the post's templates: the header row of
// the sheet is compared with the header texts each template stores for its columns, and
// the first template whose ten fields all agree is the reply's template. One pure
// function does the comparison for both the reply opened by hand and the mail
// attachment; the mail variant (NewReadShablonAuto) works on a per-call context and
// touches no widget and no shared global, so the mail fetch worker can run it.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <map>
#include <vector>

#include "excel/Workbook.h"
#include "requests/PostTemplates.h"

namespace tv::reply {

// A reply's active sheet, read once: the cells it holds and the first sheet's name. Only
// the filled cells are kept, so that a sheet whose used range reaches far (one stray cell
// at row 1,000,000) costs what its cells cost.
struct ReplySheet {
  QString firstSheetName;
  // The sheet's last used row and column (Excel's last cell), at least 1.
  int rows() const { return rows_; }
  int cols() const { return cols_; }
  // The cell's text; "" outside the sheet, for an empty cell and for an error value.
  QString text(int col, int row) const;
  bool isError(int col, int row) const;
  // The rows that hold at least one cell, ascending.
  QVector<int> filledRows() const;
  // Every kept cell, row by row and each row from the left.
  template <class Visit>
  void forEachCell(Visit visit) const {
    for (const auto& [row, line] : cells_)
      for (const Cell& c : line) visit(c.col, row, c.text, c.error);
  }
  // A cell's value (an empty one is not kept); the sheet grows to hold it.
  void set(int col, int row, const excel::Value& v);
  // The last used row and column, when the sheet reaches beyond its filled cells.
  void setExtent(int rows, int cols);

 private:
  struct Cell {
    int col = 0;
    QString text;
    bool error = false;
  };
  const Cell* find(int col, int row) const;
  std::map<int, std::vector<Cell>> cells_;  // by row, each row by column
  int rows_ = 1, cols_ = 1;
};
// Opens a reply or a template: a tab-separated text file (".txt", as a text sample is
// kept) or a workbook through the workbook layer. Throws excel::Error (its message is
// the layer's Russian text; excel::kNoExcelMessage for a legacy file that cannot be
// converted).
ReplySheet readReplySheet(const QString& path);

// One column row of a stored template.
struct TemplateRow {
  int code = 0;
  int value = 0;
  QString text;
};
struct PostTemplate {
  QString id;
  QVector<TemplateRow> rows;
};
// Every template of the post (removed ones too) by Id, each with its column rows whose
// field code the dictionary knows.
QVector<PostTemplate> readPostTemplates(const QSqlDatabase& db, const QString& postId);
// ShablonNames and FileExcel of a template of a post ("" when none).
QPair<QString, QString> templateNameAndFile(const QSqlDatabase& db, const QString& postId,
                                            const QString& templateId);

struct MatchOutcome {
  int matched = -1;           // index into the templates, -1 when none fits
  posttpl::PostLayout roles;  // the matched template's fields (or the last one scored)
};
// Scores the templates in order against row 1 of the sheet. A field earns its point when
// its template header text, lower-cased, occurs in the header cell of its column,
// lower-cased (an empty text never occurs; an error value earns nothing); brand, group
// description, country, currency, unit, seasonality and maker also earn it when unset.
// A template whose agreed-price column lies beyond the sheet, or that has no column rows,
// never fits. The first template with all ten points wins.
MatchOutcome matchTemplates(const ReplySheet& sheet, const QVector<PostTemplate>& templates);

// A goods-code cell: with its blanks removed, exactly ten digits.
bool isCodeCell(const QString& text);
// The first and last data rows of a reply read by hand: the first code row (2 when
// none) and the last code row, else 2 (1 for a one-row sheet).
struct DataRows {
  int first = 2;
  int last = 0;
};
DataRows dataRows(const ReplySheet& sheet);

// The state of one mail attachment's matching and upload, owned by the caller (the
// mail fetch worker, the batch of reply files). Names are the ones the program always
// used for them.
struct MailReplyContext {
  // inputs
  QString idpost_global3;
  QString post_name3;
  QString idpost_date3;  // "yyyy-MM-dd HH:mm:ss", sent unchanged
  // outputs
  bool true_read_file3 = true;  // set true by the caller before the call
  QString koments3;             // the last problem found
  QString idshabpost_global3, shablon_post_name3, fileexcel_global3;
  // the matched template's column roles and header texts
  int tnv_cl1 = 0, nam_cl1 = 0, bre_cl1 = 0, inf_cl1 = 0, cou_cl1 = 0, val_cl1 = 0, izm_cl1 = 0, sez_cl1 = 0,
      its_cl1 = 0, fact_cl1 = 0;
  QString tnv_txt1, nam_txt1, bre_txt1, inf_txt1, cou_txt1, val_txt1, izm_txt1, sez_txt1, its_txt1, fact_txt1;
  // the upload's own copies of the shared row values
  int fr_zap = 2, ls_zap = 0, col_next = 0, row_next = 0;
  QString replyText;        // the text shown at the end of an upload
  QStringList LogAutoMail;  // the lines of this call, in order; the caller writes them out

  void setRoles(const posttpl::PostLayout& roles);
  posttpl::PostLayout roles() const;
};

// The mail variant of the matching. Does nothing when idpost_global3 is empty. Logs its
// steps into LogAutoMail; an unreadable workbook is thrown (after the closing lines),
// except a legacy file that cannot be converted, whose message is shown to the user on
// the window thread while nothing matches. `sheetOut`, when given, receives the sheet
// read, so that the upload need not read the workbook again.
void NewReadShablonAuto(MailReplyContext& ctx, const QString& file_excel_otvet,
                        ReplySheet* sheetOut = nullptr);

// Shows a message box from any thread: posted to the window thread.
void informOnWindowThread(const QString& text);

}  // namespace tv::reply
