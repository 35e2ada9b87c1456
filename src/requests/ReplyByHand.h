#pragma once
// A post's reply opened by hand on the requests tab, without widgets: the workbook read
// into the book grid's cells (codes found, the first and last data row), and the upload
// of the grid's rows, one reply record each, from a copy of the grid and of the roles
// taken when the run starts. The window supplies the hand-overs (progress, cleaned cells
// written back, log lines) as hooks; the upload itself runs on the processing worker.
#include <QSqlDatabase>
#include <QString>
#include <QVector>
#include <functional>

#include "invoices/ClientBook.h"
#include "requests/PostTemplates.h"

namespace tv::replyhand {

// The grid of a loaded reply: rows + 1 by cols + 1 cells, row 0 the column headings
// ("n [letters]"), column 0 the row numbers, the cells the trimmed texts (error values and
// blank texts empty, codes written with blanks as their ten digits).
struct LoadedReply {
  clientbook::GridCells grid;
  int inl = 1;  // the row just above the first code row (at least 1)
  int ind = 0;  // the last code row (the last row when there is none before row 2)
  int rows = 0, cols = 0;
  QString sheetName;  // the name of the workbook's first sheet
};
// Cells, headings and data rows of a sheet; `perRow` is called after each sheet row.
LoadedReply replyCells(const clientbook::RawSheet& sheet, const std::function<void(int row)>& perRow = {});
// Reads the workbook's active sheet (throws tv::excel::Error with the layer's Russian
// text). Touches no widget: it runs off the window thread.
LoadedReply loadReply(const QString& path, const std::function<void(int row)>& perRow = {});

// "Обработка документа [p%] записей [r] из [n]", p = r * 100 / n as "0.0#" with a comma.
QString progressText(int r, int n);
// The name as the upload sends it: apostrophes to backquotes, double quotes removed,
// commas and colons to blanks.
QString cleanManualName(QString name);

// What a run sends, copied when it starts.
struct ManualRun {
  int colCount = 0, rowCount = 0;
  QVector<QString> cells;  // row-major, rowCount x colCount
  posttpl::PostLayout roles;
  int dateCol = 0;
  QString postId, postDate, postName, shablonName, shablonId, templateFile;
  QString mailAttachId;  // MailPostAttach.Id of the reply's attachment, "" when none
  QString path;          // the reply's file (log and status only)
  QString ident;         // global_ident
  QString cell(int c, int r) const {
    return c > 0 && r >= 0 && c < colCount && r < rowCount ? cells[qsizetype(r) * colCount + c] : QString();
  }
  void setCell(int c, int r, const QString& t) {
    if (c > 0 && r >= 0 && c < colCount && r < rowCount) cells[qsizetype(r) * colCount + c] = t;
  }
};

struct ManualHooks {
  std::function<void(int r, int n)> progress;                   // before each row
  std::function<void(int col, int row, const QString&)> write;  // a cleaned cell for the grid
  std::function<void(const QString&)> log;
  std::function<bool()> online;
  std::function<bool()> stop;  // the program ends: no further row
};

struct ManualOutcome {
  bool noPost = false;  // nothing sent: no post chosen
  QString error;        // the run stopped on this error ("" when none)
  QString lastReply;    // the reply text of the last request made
  int sent = 0, accepted = 0;
};
// The row upload. Rows 2 to rowCount - 1; every row decides its own send flag.
// `timeoutMs` is the read time-out of each record.
ManualOutcome uploadRows(ManualRun& run, const QSqlDatabase& db, const ManualHooks& hooks, int timeoutMs);

// The run of "Обработать ответ" (src/requests/FormMainReplyByHand.cpp): whether its worker
// is still going, and the read time-out of its records (tests shorten it).
bool manualRunActive();
void setManualRecordTimeoutMs(int ms);

}  // namespace tv::replyhand
