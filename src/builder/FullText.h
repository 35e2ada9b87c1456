#pragma once
// Derivation of the nomenclature tree and of the codes' full descriptions from the order
// of the rows and the dashes at the start of their texts.
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "builder/Reading.h"

namespace tv::build {

// One joined row of the walk, in ascending Id.
struct FullRow {
  QString id, idGroup, code, info, groupInfo;
};

// What the walk writes for one row: parentid only, or parentid with both texts.
struct FullWrite {
  QString id;
  QString parent;  // empty: parentid stays empty
  bool withTexts = false;
  QString infotextall, infohtml;
};

struct FullResult {
  QVector<FullWrite> writes;
  QStringList log;
  // Index into log after which each write's error line belongs (one per write).
  QVector<int> logAt;
};

// The pure walk. `stop`, when given, is asked before each row; once it answers true the
// walk ends early and its result is incomplete.
FullResult deriveFull(const QVector<FullRow>& rows, const std::function<bool()>& stop = {});

class RunState;

// Reads the joined rows, derives, and writes in one transaction; failed updates are
// logged and skipped. Returns the log (empty when there were no rows). With a run, the
// bar follows the rows, and a stop asked for while the rows are written rolls every
// write back (*stopped set).
QStringList writeFull(QSqlDatabase db, QString* error = nullptr, RunState* run = nullptr,
                      bool* stopped = nullptr);

// Saves the log in CP1251 with CR LF; false with *error when it cannot be written.
bool saveLog(const QString& path, const QStringList& lines, QString* error);

// The derivation as one step of a run: the writes, then the log file at `logPath` (only
// when there were rows). False when the run is to end: stopped, or a failure given to
// run.fail() (a log that cannot be saved keeps the writes).
bool writeFullStep(QSqlDatabase db, RunState& run, const QString& logPath);

// The read-through of the table that derives nothing: "Записей[n]" and "Завершено" in
// the run's log (emptied first when there are rows), the bar stepping over the rows.
void writeReadTnvedStep(QSqlDatabase db, RunState& run);

// The derivation's log file in the given folder: "log_write_full_" + dd.MM.yyyy + ".txt".
QString fullLogPath(const QString& folder, const QDate& date);

}  // namespace tv::build
