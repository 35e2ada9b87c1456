/*
 * Stores sections, groups, codes and their notes from the hand-over struct into razpoysn,
 * grouppoysn and tnvedpoysn. The first three writers look a row up by its name, then update it or
 * insert a new one; the last only updates. Row ids go back into the struct, where the group writer
 * reads the section id and the code writer the group id, so sections must be written before their
 * groups and groups before their codes. A failed statement goes to the failure callback and the
 * writer returns normally.
 */
#include "builder/NotesWriters.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "app/Db.h"

namespace tv::build {

namespace {

// The notes database of the data folder, or an invalid handle when it is not there (the
// writers never create it).
QSqlDatabase notesDb() {
  // The file test has to come before the connection is asked for. Callers need only check isValid,
  // as a missing file and a connection that did not open give the same invalid handle.
  if (!QFileInfo(Db::path(DbFile::Poysn)).isFile()) return QSqlDatabase();
  QSqlDatabase db = Db::connection(DbFile::Poysn);
  return db.isOpen() ? db : QSqlDatabase();
}

// An id that is no number becomes a typed NULL: " 12 " gives 12, an empty id gives NULL. A new row
// then has no parent, and an update with "Id = NULL" matches no row.
QVariant idValue(const QString& id) {
  bool ok = false;
  const qlonglong v = id.trimmed().toLongLong(&ok);
  return ok ? QVariant(v) : QVariant(QMetaType(QMetaType::LongLong));
}

// A group number as the number it is, else as given.
QVariant numberValue(const QString& text) {
  // "07" is stored as 7, while "7a" stays text.
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  return ok ? QVariant(v) : QVariant(text);
}

// A text value: an empty one is stored as an empty text, not as NULL.
QVariant text(const QString& s) { return QVariant(s.isNull() ? QStringLiteral("") : s); }

// Keeps the SQL beside the query so that a failure message can quote it. Values are bound by
// position, so the bind calls must follow the order of the question marks.
struct Statement {
  QSqlQuery q;
  QString sql;
  Statement(const QSqlDatabase& db, const QString& text) : q(db), sql(text) { q.prepare(text); }
  Statement& bind(const QVariant& v) {
    q.addBindValue(v);
    return *this;
  }
};

}  // namespace

NotesWriters::NotesWriters(Report failure) : failure_(std::move(failure)) {}

// Runs a statement and yields true or false, so it can stand inside an if. The lambda reads
// failure_ through this, so it works only in member functions, and the prefix must be a string
// literal. The message reads: prefix, database error, "][", the SQL, "]".
#define TV_RUN(st, prefix)                                                                                   \
  [&]() {                                                                                                    \
    if ((st).q.exec()) return true;                                                                          \
    if (failure_)                                                                                            \
      failure_(QStringLiteral(prefix) + (st).q.lastError().text() + QStringLiteral("][") + (st).sql + u']'); \
    return false;                                                                                            \
  }()

void NotesWriters::NewPars_info_razdel(NotesHandOver& h) {
  QSqlDatabase db = notesDb();
  if (!db.isValid() || h.fnd_raz.isEmpty()) return;
  Statement find(db, QStringLiteral("SELECT Id, namerazdel, inforazdel FROM razpoysn "
                                    "WHERE lowerfold(namerazdel) = lowerfold(?) ORDER BY Id"));
  find.bind(h.fnd_raz);
  if (!TV_RUN(find, "Ошибка razpoysn:[")) return;
  bool found = false;
  QString name, info;
  // With several matches the highest Id wins, since the rows come in Id order and each overwrites
  // the one before. The id is handed over even when nothing needs updating.
  while (find.q.next()) {
    found = true;
    h.id_raz = find.q.value(0).toString();
    name = find.q.value(1).toString();
    info = find.q.value(2).toString();
  }
  if (found) {
    // The look-up folds letter case but this comparison does not, so a name that differs only in
    // its capitals is rewritten as given.
    if (name != h.fnd_raz || info != h.fnd_razinfo) {
      Statement up(db, QStringLiteral("UPDATE razpoysn SET namerazdel = ?, inforazdel = ? WHERE Id = ?"));
      up.bind(h.fnd_raz).bind(text(h.fnd_razinfo)).bind(idValue(h.id_raz));
      TV_RUN(up, "Ошибка razpoysn:[");
    }
  } else if (!h.fnd_razinfo.isEmpty()) {
    Statement add(db, QStringLiteral("INSERT INTO razpoysn (namerazdel, inforazdel) VALUES (?, ?)"));
    add.bind(h.fnd_raz).bind(h.fnd_razinfo);
    if (TV_RUN(add, "Ошибка razpoysn:[")) h.id_raz = add.q.lastInsertId().toString();
  }
}

void NotesWriters::NewPars_info_groups(NotesHandOver& h) {
  QSqlDatabase db = notesDb();
  if (!db.isValid() || h.fnd_grp.isEmpty() || h.num_grps.isEmpty()) return;
  Statement find(db, QStringLiteral("SELECT Id, namegroups FROM grouppoysn "
                                    "WHERE lowerfold(namegroups) = lowerfold(?) ORDER BY Id"));
  find.bind(h.fnd_grp);
  if (!TV_RUN(find, "Ошибка grp:[")) return;
  bool found = false;
  QString name;
  while (find.q.next()) {
    found = true;
    h.id_grp = find.q.value(0).toString();
    name = find.q.value(1).toString();
  }
  if (found) {
    // Only the name decides here. A row whose name is already identical stays as it is, even if
    // its numbers, text or section differ from the hand-over.
    if (name != h.fnd_grp) {
      Statement up(db, QStringLiteral("UPDATE grouppoysn SET numall = ?, numgroups = ?, namegroups = ?, "
                                      "infogroups = ?, idrazdelpoysn = ? WHERE Id = ?"));
      up.bind(text(h.num_grps))
          .bind(text(h.num_podgrp))
          .bind(h.fnd_grp)
          .bind(text(h.fnd_grpinfo))
          .bind(idValue(h.id_raz));
      up.bind(idValue(h.id_grp));
      TV_RUN(up, "Ошибка grp:[");
    }
  } else {
    // Unlike a section or a code, a group is inserted even with an empty text, which gives its
    // codes an id to refer to.
    Statement add(db, QStringLiteral("INSERT INTO grouppoysn (numall, numgroups, namegroups, infogroups, "
                                     "idrazdelpoysn) VALUES (?, ?, ?, ?, ?)"));
    add.bind(numberValue(h.num_grps))
        .bind(text(h.num_podgrp))
        .bind(h.fnd_grp)
        .bind(text(h.fnd_grpinfo))
        .bind(idValue(h.id_raz));
    if (TV_RUN(add, "Ошибка grp:[")) h.id_grp = add.q.lastInsertId().toString();
  }
}

void NotesWriters::NewPars_info_tnved(NotesHandOver& h) {
  QSqlDatabase db = notesDb();
  if (!db.isValid() || h.fnd_tnvd.isEmpty()) return;
  Statement find(db, QStringLiteral("SELECT Id, infopoysn FROM tnvedpoysn "
                                    "WHERE lowerfold(tnvedpoysn) = lowerfold(?) ORDER BY Id"));
  find.bind(h.fnd_tnvd);
  if (!TV_RUN(find, "Ошибка tnvd:[")) return;
  bool found = false;
  QString info;
  while (find.q.next()) {
    found = true;
    h.id_tnvd = find.q.value(0).toString();
    info = find.q.value(1).toString();
  }
  if (found) {
    // Only a changed text leads to an update, and idgroups is not part of it, so an existing code
    // stays in its group. A NULL text reads as empty here and equals an empty new one.
    if (info != h.fnd_tnvinfo) {
      Statement up(db, QStringLiteral("UPDATE tnvedpoysn SET tnvedpoysn = ?, infopoysn = ? WHERE Id = ?"));
      up.bind(h.fnd_tnvd).bind(text(h.fnd_tnvinfo)).bind(idValue(h.id_tnvd));
      TV_RUN(up, "Ошибка tnvd:[");
    }
  } else if (!h.fnd_tnvinfo.isEmpty()) {
    Statement add(
        db, QStringLiteral("INSERT INTO tnvedpoysn (tnvedpoysn, infopoysn, idgroups) VALUES (?, ?, ?)"));
    // Takes the group id left in the struct by the group writer; if that is empty, idgroups is
    // stored as NULL.
    add.bind(h.fnd_tnvd).bind(h.fnd_tnvinfo).bind(idValue(h.id_grp));
    if (TV_RUN(add, "Ошибка tnvd:[")) h.id_tnvd = add.q.lastInsertId().toString();
  }
}

void NotesWriters::NewPars_info_notes(NotesHandOver& h) {
  QSqlDatabase db = notesDb();
  if (!db.isValid() || h.fnd_tnvd.isEmpty()) return;
  // A plain substring test: "%" and "_" in a code are no wildcards.
  Statement find(
      db, QStringLiteral("SELECT Id, notes FROM tnvedpoysn WHERE instr(tnvedpoysn, ?) > 0 ORDER BY Id"));
  find.bind(h.fnd_tnvd);
  if (!TV_RUN(find, "Ошибка tnvd:[")) return;
  bool differs = false, found = false;
  // A stored code may hold several codes, so "0102" also finds " 0101 0102". A difference in one
  // of the matching rows is enough to start the update, but only the row with the highest Id is
  // written.
  while (find.q.next()) {
    found = true;
    h.id_tnvd = find.q.value(0).toString();
    if (find.q.value(1).toString() != h.fnd_notes) differs = true;
  }
  // A code that matches no row is passed over without a report, because this writer never inserts.
  if (found && differs) {
    Statement up(db, QStringLiteral("UPDATE tnvedpoysn SET notes = ? WHERE Id = ?"));
    up.bind(text(h.fnd_notes)).bind(idValue(h.id_tnvd));
    TV_RUN(up, "Ошибка tnvd:[");
  }
}

#undef TV_RUN

}  // namespace tv::build
