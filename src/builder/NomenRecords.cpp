/*
 * Finds or inserts sections, groups and codes, and rewrites a found row when its texts differ. A
 * caller goes from the top down with one HandOver: FindBaseRazdel leaves id_raz, which
 * FindBaseGroup stores in the group, and id_grp from there or from FindBaseGroupId goes into the
 * rows FindBaseKod inserts. No transaction is opened here, so a caller that wants a page stored
 * whole has to open one on the same connection. metCodes_ lives as long as the object and decides
 * whether a code's name is replaced or continued, so each run needs an object of its own.
 */
#include "builder/NomenRecords.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "common/Seams.h"

namespace tv::build {

namespace {

QString now() { return Clock::now().toString(Qt::ISODate); }

// An id handed over as text: NULL while unknown.
QVariant idValue(const QString& id) {
  // The typed null leaves the column empty in an insert. In "WHERE Id = ?" it matches no row, so
  // an update for an unknown id changes nothing and still counts as success.
  bool ok = false;
  const qlonglong v = id.trimmed().toLongLong(&ok);
  return ok ? QVariant(v) : QVariant(QMetaType(QMetaType::LongLong));
}

QString text(const QSqlQuery& q, int column) { return q.value(column).toString(); }

}  // namespace

NomenRecords::NomenRecords(QSqlDatabase db, Status status) : db_(std::move(db)), status_(std::move(status)) {}

// Returns false so that a writer can return the call directly. A later success does not empty
// error_, so it tells something only right after a false.
bool NomenRecords::fail(const QString& text) {
  error_ = text;
  return false;
}

// Both macros return from the function they stand in, so they fit only members that return bool.
// The do-while makes each of them a single statement.
#define TV_EXEC(q)                                        \
  do {                                                    \
    if (!(q).exec()) return fail((q).lastError().text()); \
  } while (false)
#define TV_PREPARE(q, sql)                                      \
  do {                                                          \
    if (!(q).prepare(sql)) return fail((q).lastError().text()); \
  } while (false)

bool NomenRecords::FindBaseRazdel(HandOver& h) {
  // Without a name nothing is done and id_raz keeps its value, so the section met before stays in
  // force.
  if (h.fnd_raz.isEmpty()) return true;
  QSqlQuery q(db_);
  // lowerfold is not a standard SQL function: the connection has to provide it, or the lookups
  // fail.
  TV_PREPARE(q, QStringLiteral("SELECT Id, namerazdel, inforazdel FROM tnvedrazdel "
                               "WHERE lowerfold(namerazdel) = lowerfold(?) ORDER BY Id"));
  q.addBindValue(h.fnd_raz);
  TV_EXEC(q);
  bool found = false;
  QString name, info;
  // With several matches the values of the last one remain, the row with the highest Id.
  while (q.next()) {
    found = true;
    h.id_raz = text(q, 0);
    name = text(q, 1);
    info = text(q, 2);
  }
  QSqlQuery w(db_);
  if (!found) {
    TV_PREPARE(w,
               QStringLiteral("INSERT INTO tnvedrazdel (namerazdel, inforazdel, dateup) VALUES (?, ?, ?)"));
    w.addBindValue(h.fnd_raz);
    w.addBindValue(h.fnd_razinfo);
    w.addBindValue(now());
    TV_EXEC(w);
    say(QStringLiteral("Добавлен новый раздел:") + h.fnd_raz);
    h.id_raz = w.lastInsertId().toString();
    return true;
  }
  // The lookup ignores case, this comparison does not: a name that differs only in case is found
  // and rewritten under the same Id.
  if (info != h.fnd_razinfo || name != h.fnd_raz) {
    TV_PREPARE(w,
               QStringLiteral("UPDATE tnvedrazdel SET namerazdel = ?, inforazdel = ?, dateup = ?, notes = ? "
                              "WHERE Id = ?"));
    w.addBindValue(h.fnd_raz);
    w.addBindValue(h.fnd_razinfo);
    w.addBindValue(now());
    w.addBindValue(QStringLiteral("Обновлено описание"));
    w.addBindValue(idValue(h.id_raz));
    TV_EXEC(w);
    say(QStringLiteral("Обновлен раздел:") + h.fnd_raz);
  }
  return true;
}

// id_raz must hold the section's id before the call. An empty one counts as a change of section,
// and IdRazdel of a found group is then set to NULL.
bool NomenRecords::FindBaseGroup(HandOver& h) {
  if (h.find_grp.isEmpty()) return true;
  QSqlQuery q(db_);
  TV_PREPARE(q, QStringLiteral("SELECT Id, namegroups, infogroups, filegroups, IdRazdel FROM tnvedgroups "
                               "WHERE lowerfold(namegroups) = lowerfold(?) ORDER BY Id"));
  q.addBindValue(h.find_grp);
  TV_EXEC(q);
  bool found = false;
  QString info, file, razdel;
  while (q.next()) {
    found = true;
    h.id_grp = text(q, 0);
    info = text(q, 2);
    file = text(q, 3);
    razdel = text(q, 4);
  }
  QSqlQuery w(db_);
  if (!found) {
    TV_PREPARE(
        w, QStringLiteral("INSERT INTO tnvedgroups (namegroups, infogroups, filegroups, dateup, IdRazdel) "
                          "VALUES (?, ?, ?, ?, ?)"));
    w.addBindValue(h.find_grp);
    w.addBindValue(h.new_info);
    w.addBindValue(h.new_url);
    w.addBindValue(now());
    w.addBindValue(idValue(h.id_raz));
    TV_EXEC(w);
    say(QStringLiteral("Добавлена новая группа:") + h.find_grp);
    h.id_grp = w.lastInsertId().toString();
    return true;
  }
  const bool textDiffers = info != h.new_info;
  const bool fileDiffers = file != h.new_url;
  const bool sectionDiffers = razdel != h.id_raz;
  // A change of section alone moves the group and leaves dateup and notes as they were. When text
  // or address differ too, the second update follows and sets these as well.
  if (sectionDiffers) {
    TV_PREPARE(w, QStringLiteral("UPDATE tnvedgroups SET IdRazdel = ? WHERE Id = ?"));
    w.addBindValue(idValue(h.id_raz));
    w.addBindValue(idValue(h.id_grp));
    TV_EXEC(w);
    say(QStringLiteral("Обновлен раздел в группе:") + h.find_grp);
  }
  if (textDiffers || fileDiffers) {
    QSqlQuery u(db_);
    TV_PREPARE(
        u, QStringLiteral("UPDATE tnvedgroups SET infogroups = ?, filegroups = ?, dateup = ?, IdRazdel = ?, "
                          "notes = ? WHERE Id = ?"));
    u.addBindValue(h.new_info);
    u.addBindValue(h.new_url);
    u.addBindValue(now());
    u.addBindValue(idValue(h.id_raz));
    u.addBindValue(QStringLiteral("Обновлено описание"));
    u.addBindValue(idValue(h.id_grp));
    TV_EXEC(u);
    say(QStringLiteral("Обновлена группа:") + h.find_grp);
  }
  return true;
}

// When no group matches, id_grp keeps its earlier value and the result is still true. A caller
// that must tell the cases apart empties id_grp first.
bool NomenRecords::FindBaseGroupId(HandOver& h) {
  if (h.find_grp.isEmpty()) return true;
  QSqlQuery q(db_);
  TV_PREPARE(
      q, QStringLiteral("SELECT Id FROM tnvedgroups WHERE lowerfold(namegroups) = lowerfold(?) ORDER BY Id"));
  q.addBindValue(h.find_grp);
  TV_EXEC(q);
  while (q.next()) h.id_grp = text(q, 0);
  return true;
}

bool NomenRecords::FindBaseKod(HandOver& h) {
  QSqlQuery w(db_);
  if (h.kod.isEmpty()) {
    if (h.kod_info.isEmpty()) return true;
    // A text row of the nomenclature (a dash line): never matched, always inserted.
    TV_PREPARE(w, QStringLiteral(
                      "INSERT INTO codstnved (codtnved, infotnved, edizm, dateup, stavka, notes, IdGroup) "
                      "VALUES ('', ?, ?, ?, ?, ?, ?)"));
    w.addBindValue(h.kod_info);
    w.addBindValue(h.kod_ed);
    w.addBindValue(now());
    // A text row stores kod_val alone as its rate; rows with a code store kod_val followed by
    // kod_add.
    w.addBindValue(h.kod_val);
    w.addBindValue(h.kod_kom);
    w.addBindValue(idValue(h.id_grp));
    TV_EXEC(w);
    say(QStringLiteral("Добавлен новый ТН ВЭД код:") + QStringLiteral(" IdGroup:") + h.id_grp);
    h.id_kod = w.lastInsertId().toString();
    return true;
  }

  QSqlQuery q(db_);
  TV_PREPARE(q,
             QStringLiteral("SELECT Id, dateup, codtnved, infotnved, edizm, stavka, IdGroup FROM codstnved "
                            "WHERE lowerfold(codtnved) = lowerfold(?) ORDER BY Id"));
  q.addBindValue(h.kod);
  TV_EXEC(q);
  bool found = false;
  QString storedName, storedRate;
  while (q.next()) {
    found = true;
    h.id_kod = text(q, 0);
    storedName = text(q, 3);
    storedRate = text(q, 5);
  }
  // Has to be read before the code is added on the next line, or every code would count as met.
  // The code stays in the set even if a write below fails.
  const bool metBefore = metCodes_.contains(h.kod);
  metCodes_.insert(h.kod);
  if (!found) {
    TV_PREPARE(w, QStringLiteral(
                      "INSERT INTO codstnved (codtnved, infotnved, edizm, dateup, stavka, notes, IdGroup) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    w.addBindValue(h.kod);
    w.addBindValue(h.kod_info);
    w.addBindValue(h.kod_ed);
    w.addBindValue(now());
    w.addBindValue(h.kod_val + h.kod_add);
    w.addBindValue(h.kod_kom);
    w.addBindValue(idValue(h.id_grp));
    TV_EXEC(w);
    say(QStringLiteral("Добавлен новый ТН ВЭД код:") + h.kod + QStringLiteral(" IdGroup:") + h.id_grp);
    h.id_kod = w.lastInsertId().toString();
    return true;
  }

  // An empty kod_val leaves the stored rate alone. Unit, notes and IdGroup of a found row are not
  // touched by any of the updates below.
  const bool rateChange = !h.kod_val.isEmpty() && h.kod_val != storedRate;
  // Example: rows "live " and "horses" of one code are stored as "live horses". In the next run
  // "live " differs from that and replaces it, then "horses" completes it again. A row whose text
  // equals the whole stored name changes nothing.
  const bool nameChange = storedName != h.kod_info;
  if (nameChange) {
    // Within one run a later row of the code continues its name; a name stored by an
    // earlier run is replaced, so that reading a source again does not double it.
    const QString newName = metBefore ? storedName + h.kod_info : h.kod_info;
    TV_PREPARE(w, rateChange ? QStringLiteral(
                                   "UPDATE codstnved SET infotnved = ?, dateup = ?, stavka = ? WHERE Id = ?")
                             : QStringLiteral("UPDATE codstnved SET infotnved = ?, dateup = ? WHERE Id = ?"));
    w.addBindValue(newName);
    w.addBindValue(now());
    if (rateChange) w.addBindValue(h.kod_val + h.kod_add);
    w.addBindValue(idValue(h.id_kod));
    TV_EXEC(w);
    say(QStringLiteral("Обновлен ТН ВЭД:") + h.kod + QStringLiteral(" IdGroup:") + h.id_grp +
        QStringLiteral(" Наименование:") + newName);
  }
  // Runs also when the name update has just written the rate: the same value is stored again, and
  // the status line about the rate is given.
  if (rateChange) {
    QSqlQuery u(db_);
    TV_PREPARE(u, QStringLiteral("UPDATE codstnved SET dateup = ?, stavka = ? WHERE Id = ?"));
    u.addBindValue(now());
    u.addBindValue(h.kod_val + h.kod_add);
    u.addBindValue(idValue(h.id_kod));
    TV_EXEC(u);
    say(QStringLiteral("Обновлен ТН ВЭД:") + h.kod + QStringLiteral(" IdGroup:") + h.id_grp +
        QStringLiteral(" пошлина:") + h.kod_val);
  }
  return true;
}

// Replaces whatever the notes held, including the kod_kom that FindBaseKod stored on insert.
bool NomenRecords::setCodeNotes(const QString& idKod, const QString& notes) {
  QSqlQuery w(db_);
  TV_PREPARE(w, QStringLiteral("UPDATE codstnved SET notes = ?, dateup = ? WHERE Id = ?"));
  w.addBindValue(notes);
  w.addBindValue(now());
  w.addBindValue(idValue(idKod));
  TV_EXEC(w);
  return true;
}

// The notes column gets a fixed mark, which overwrites the one FindBaseGroup leaves after an
// update.
bool NomenRecords::setGroupText(const QString& idGrp, const QString& text) {
  QSqlQuery w(db_);
  TV_PREPARE(w, QStringLiteral("UPDATE tnvedgroups SET textgroups = ?, dateup = ?, notes = ? WHERE Id = ?"));
  w.addBindValue(text);
  w.addBindValue(now());
  w.addBindValue(QStringLiteral("Обновлен текст группы"));
  w.addBindValue(idValue(idGrp));
  TV_EXEC(w);
  return true;
}

#undef TV_EXEC
#undef TV_PREPARE

}  // namespace tv::build
