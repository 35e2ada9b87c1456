#pragma once
// The rebuild of the nomenclature from the HTML export of the customs tariff (the second
// file of the rebuild; the first one is read by builder/TariffNotes.h). The pieces:
//   - parseTariff: the file's lines -> the section and group steps in document order,
//     the row list, the footnotes and the parse's log lines (pure);
//   - crossMatch: the temporary rates, anti-dumping codes and footnotes onto the rows
//     (pure);
//   - writeTariff: one transaction: sections and groups found by name or added, every
//     codstnved row replaced by the row list (Ids from 1), temporary rates, VAT and the
//     flag of short codes.
// Both files are read and parsed before anything is written, and a file that gives no
// code row changes nothing.
#include <QDateTime>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

#include "builder/TariffNotes.h"

namespace tv::build {

class RunState;

struct TariffRow {
  QString code, name, unit, duty, comment;
  QString groupId;  // filled by the writer from the group steps before the row
};

// One step of the parse, replayed by the writer in document order, so that the log lines
// that name database ids sit where the parse met them.
struct TariffStep {
  enum Kind {
    Log,             // text: a log line
    SectionHeading,  // text: the heading; looked up by name or added
    SectionText,     // text: the stripped section text; line: the closing line
    GroupHeading,    // text: the heading; looked up by name or added
    GroupText,       // text: the group's rebuilt note text
    GroupRow,        // row: the group's own row; text: its name
    Row,             // row: a table row (takes the current group)
  };
  Kind kind = Log;
  QString text, line;
  int row = -1;
};

struct TariffParse {
  QVector<TariffStep> steps;
  QVector<TariffRow> rows;
  QVector<QPair<QString, QString>> footnotes;  // key ("<1>"), text
  // True when at least one row has a code: a file without one changes nothing.
  bool hasCodes() const;
};

TariffParse parseTariff(const QStringList& lines, RunState* run = nullptr, bool* stopped = nullptr);

// Step C over the row list; returns its log lines.
QStringList crossMatch(QVector<TariffRow>& rows, const NotesResult& notes,
                       const QVector<QPair<QString, QString>>& footnotes);

// Writes the parse in one transaction. False when the run is to end: a failure that
// stops the rebuild (lookups, the deletion, the counter reset, a row insert, the closing
// updates) rolls everything back and goes to run.fail(); a stop asked for rolls back too.
// Log lines go to the run as they come.
bool writeTariff(QSqlDatabase db, TariffParse& parse, const NotesResult& notes, const QDateTime& now,
                 RunState& run);

// What the rebuild leaves for its closing step on the window thread.
struct RebuildOutcome {
  bool noRows = false;  // the tariff file gave no code row: nothing was changed
  QString logError;     // the log file could not be saved
};

// The rebuild as the main window hands it to a builder run: `run` does the work on the
// run's worker and says whether the run goes on (false: it failed, was stopped, or found
// no rows; `outcome` and the run say which).
struct RebuildJob {
  std::function<bool(RunState&)> run;
  std::shared_ptr<RebuildOutcome> outcome;
};

// The rebuild's log file in the given folder: "new_log_poshlina_" + dd.MM.yyyy + ".txt".
QString rebuildLogPath(const QString& folder, const QDate& date);

}  // namespace tv::build
