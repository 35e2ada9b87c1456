#pragma once
// Derivation of the nomenclature tree and of the codes' full descriptions from the order
// of the rows and the dashes at the start of their texts.
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tv::build {

// Blanks and control characters removed at both ends (a no-break space stays).
QString trimText(const QString& text);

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

// The pure walk.
FullResult deriveFull(const QVector<FullRow>& rows);

// Reads the joined rows, derives, and writes in one transaction; failed updates are
// logged and skipped. Returns the log (empty when there were no rows).
QStringList writeFull(QSqlDatabase db, QString* error = nullptr);

// Saves the log in CP1251 with CR LF; false with *error when it cannot be written.
bool saveLog(const QString& path, const QStringList& lines, QString* error);

// The derivation's log file in the given folder: "log_write_full_" + dd.MM.yyyy + ".txt".
QString fullLogPath(const QString& folder, const QDate& date);

}  // namespace tv::build
