/*
 * Reads and changes template rows through a given database connection, filters settlements already
 * in memory, and checks a template's workbook on disk. Each database function builds its own query
 * and runs it through one helper that turns a failed statement into an exception, so callers get
 * either a complete result or a throw. Nothing is kept between calls.
 */
#include "requests/PostLists.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

#include "common/RuFormat.h"
#include "requests/PostTemplates.h"

namespace tv::postlists {

namespace {

void run(QSqlQuery& q) {
  // Only a failed statement throws; a DELETE or UPDATE that matches no row passes quietly.
  if (!q.exec()) throw std::runtime_error(q.lastError().text().toStdString());
}

}  // namespace

QVector<TemplateRow> postTemplates(const QSqlDatabase& db, const QString& idPost, bool activeOnly) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  // The cast makes both sides text: "7" matches a stored number 7, while "07" does not.
  q.prepare(QStringLiteral("SELECT Id, IdPost, DateShablon, ShablonNames, FileExcel, DelTrue, IdGlobal "
                           "FROM ShablonsPost WHERE CAST(IdPost AS TEXT) = ?") +
            (activeOnly ? QStringLiteral(" AND DelTrue = 0") : QString()) + QStringLiteral(" ORDER BY Id"));
  q.addBindValue(idPost);
  run(q);
  QVector<TemplateRow> rows;
  while (q.next()) {
    TemplateRow r;
    r.id = q.value(0).toString();
    r.idPost = q.value(1).toString();
    r.date = shownDate(q.value(2).toString());
    r.name = q.value(3).toString();
    r.fileExcel = q.value(4).toString();
    // A NULL DelTrue converts to 0, so such a row is listed as not removed.
    r.removed = q.value(5).toInt() != 0;
    r.idGlobal = q.value(6).toString();
    rows << r;
  }
  return rows;
}

void deleteTemplateRow(const QSqlDatabase& db, const QString& id) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("DELETE FROM ShablonsPost WHERE Id = ?"));
  // Text that is no number converts to 0, so the statement then looks for Id 0.
  q.addBindValue(id.toLongLong());
  run(q);
}

void markTemplateRemoved(const QSqlDatabase& db, const QString& id) {
  QSqlQuery q(db);
  q.prepare(QStringLiteral("UPDATE ShablonsPost SET DelTrue = 1 WHERE Id = ?"));
  q.addBindValue(id.toLongLong());
  run(q);
}

QString shownDate(const QString& stored) {
  // The whole text has to fit the pattern; a bare date or an empty text gives an invalid time and
  // is returned unchanged.
  const QDateTime t = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return t.isValid() ? ru::formatDateTime(t) : stored;
}

QStringList settlementCells(const TCompAdd& c, int number) {
  return {QString::number(number), c.NAM, c.CSL, c.SVH, c.BNK, c.TRS, c.ADS, c.NLM, c.DEL, c.IDC};
}

QVector<TCompAdd> settlementsOf(const QVector<TCompAdd>& all, const QString& postId) {
  QVector<TCompAdd> out;
  for (const TCompAdd& c : all)
    if (c.IPT == postId) out << c;
  return out;
}

WorkbookState workbookState(const QString& folder, const QString& fileExcel, QString* path) {
  // Only a bare name of the folder is looked at, so nothing outside it is touched.
  const QString found = posttpl::resolveWorkbook(folder, fileExcel);
  if (path) *path = found;
  if (found.isEmpty()) {
    // A name that is not bare names no workbook of the folder; one that is bare may
    // still be there in some form that is no file (a folder of that name).
    if (posttpl::isBareName(fileExcel) && QFileInfo::exists(folder + u'/' + fileExcel)) {
      if (path) *path = folder + u'/' + fileExcel;
      return WorkbookState::Unreadable;
    }
    // Two files that differ from the name only in letter case also end here, because
    // resolveWorkbook refuses to choose between them.
    return WorkbookState::Missing;
  }
  const QFileInfo fi(found);
  // resolveWorkbook returns only files, so this catches an entry that changed or vanished since.
  if (!fi.isFile()) return WorkbookState::Unreadable;
  QFile f(found);
  // Opening the file is the real test of access; `f` closes it again on return.
  if (!f.open(QIODevice::ReadOnly)) return WorkbookState::Unreadable;
  return WorkbookState::Usable;
}

}  // namespace tv::postlists
