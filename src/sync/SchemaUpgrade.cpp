/*
 * Adds to an open settings database what it lacks, in a fixed order: two tables, one country row,
 * the template field rows and the mail-table columns. upgradeSettings reads the table names once
 * and passes that list to both table checks, while the later helpers look into the database
 * themselves. The helpers share the caller's connection and log their own failures. A failed table
 * or country check lets the run go on, whereas a failed template-column repair ends it before the
 * columns are looked at.
 */
#include "sync/SchemaUpgrade.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "app/LogLines.h"

namespace tv::schema {

namespace {

// The column lines of both journal tables, as a new database has them.
const char* const kJournalColumns[] = {
    "(Id INTEGER PRIMARY KEY AUTOINCREMENT, ",
    "DateFind TEXT, ",
    "CodTnved VARCHAR(30), ",
    "NumDek VARCHAR(100), ",
    "InfoTnved VARCHAR(255), ",
    "Country VARCHAR(150), ",
    "Brend VARCHAR(250), ",
    "Factory VARCHAR(250), ",
    "Impoter VARCHAR(250), ",
    "BaseFind VARCHAR(150), ",
    "StopNum VARCHAR(150), ",
    "AllPeriod VARCHAR(10), ",
    "StopPost TEXT, ",
    "DateOt TEXT, ",
    "DateDo TEXT) ",
};

// Keeps the lowest ID of every (template, field) pair.
const char kDeleteDuplicates[] =
    "DELETE FROM ShablonsCols "
    "WHERE ID NOT IN ( "
    "SELECT MIN(ID) FROM ShablonsCols "
    "GROUP BY IdShablonPost, IdDetails) ";

// One (template, 12, 0) row for every template that has rows but none for field 12.
// Rows without a template are left alone, so that a second run adds nothing.
const char kAddField12[] =
    "INSERT INTO ShablonsCols ( IdShablonPost,IdDetails,ValueDetails ) "
    "SELECT IdShablonPost,12,0 "
    "FROM ShablonsCols "
    "WHERE IdShablonPost IS NOT NULL AND IdShablonPost NOT IN (SELECT IdShablonPost "
    "FROM ShablonsCols "
    "WHERE IdDetails = 12 AND IdShablonPost IS NOT NULL) "
    "GROUP BY IdShablonPost";

// All three texts go into the ALTER TABLE statement as they stand, so type is an SQL fragment and
// may carry constraints after the type name.
struct NewColumn {
  const char* table;
  const char* column;
  const char* type;
};
// The order counts: addNewColumns walks the list from the top and leaves it at the first table it
// cannot read or column it cannot add.
const NewColumn kNewColumns[] = {
    {"ReadMailPost", "NameMail", "VARCHAR(255) NULL DEFAULT NULL "},
    {"ReadMailClient", "NameMail", "VARCHAR(255) NULL DEFAULT NULL "},
};

QString errorText(const QSqlQuery& q) { return q.lastError().text(); }

// Names of the database's own tables (SQLite's internal tables left out), as stored.
bool tableNames(QSqlDatabase& db, QStringList* names, QString* error) {
  // In LIKE an underscore matches one character of whatever kind, so it is escaped here;
  // unescaped, a table named "sqliteX1" would be taken for an internal one and left out of the
  // list.
  QSqlQuery q(db);
  if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                             "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"))) {
    *error = errorText(q);
    return false;
  }
  while (q.next()) names->append(q.value(0).toString());
  return true;
}

// Compares with the list read at the start, not with the database. If that list could not be read
// it is empty, so the statement is tried for a table that exists too; SQLite then refuses it, the
// table keeps its rows, and the refusal is logged.
void createWhenMissing(QSqlDatabase& db, const QStringList& names, const QString& name, LogLines& log) {
  if (names.contains(name, Qt::CaseSensitive)) return;
  const QString statement = createJournalTable(name);
  QSqlQuery q(db);
  if (!q.exec(statement))
    log.append(QStringLiteral("Ошибка создания таблицы:[") + statement + QStringLiteral("] err:[") + errorText(q) +
               QLatin1Char(']'));
}

// The two-letter code alone decides whether the row exists, so an entry whose name was edited
// still counts. After a failed read found stays false and the insert is tried, with a log line of
// its own if that fails as well.
void addEuropeanUnion(QSqlDatabase& db, LogLines& log) {
  bool found = false;
  {
    // The block ends this query before the INSERT, so no open read on CountryVed is left while the
    // table is written.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT Id FROM CountryVed WHERE Alpha2 = ?"));
    q.addBindValue(QStringLiteral("EU"));
    if (!q.exec())
      log.append(QStringLiteral("Ошибка чтения CountryVed:") + errorText(q));
    else
      found = q.next();
  }
  if (found) return;
  QSqlQuery q(db);
  q.prepare(QStringLiteral("INSERT INTO CountryVed (NameCountry,FullCountry,EnglCountry,Alpha2,Alpha3,Iso,"
                           "PartWorld,LocationContry) VALUES (?,?,?,?,?,?,?,?)"));
  const QStringList values = {QStringLiteral("Евросоюз"), QStringLiteral("Европейский союз"),
                              QStringLiteral("European Union"), QStringLiteral("EU"), QStringLiteral("EUA"),
                              QStringLiteral("97"), QStringLiteral("Европа"), QStringLiteral("Европа")};
  // Binding is by position, so the list must keep the order of the column names in the statement
  // above.
  for (const QString& v : values) q.addBindValue(v);
  if (!q.exec()) log.append(QStringLiteral("Ошибка записи данных в таблицу CountryVed:[") + errorText(q) + QLatin1Char(']'));
}

// The template-column repairs; false (after the box and the log line) on a failure.
bool repairTemplateColumns(QSqlDatabase& db, LogLines& log, const std::function<void(const QString&)>& showBox) {
  // Duplicates go first, then field 12 is filled in. With rows (ID 5, template 3, field 7) and (ID
  // 9, template 3, field 7), the first statement deletes ID 9 and the second adds (3, 12, 0); a
  // second run finds nothing to change. A failure of the first statement skips the second.
  for (const char* sql : {kDeleteDuplicates, kAddField12}) {
    const QString statement = QString::fromUtf8(sql);
    QSqlQuery q(db);
    if (q.exec(statement)) continue;
    const QString message = errorText(q);
    if (showBox) showBox(QStringLiteral("Тут:[") + statement + QStringLiteral("] err:[") + message + QLatin1Char(']'));
    log.append(QStringLiteral("Ошибка записи данных в таблицу ShablonsCols поста:") + message);
    return false;
  }
  return true;
}

// Adds the columns that are missing; false when an addition failed (the rest of the
// list then waits for the next start).
bool addNewColumns(QSqlDatabase& db, LogLines& log) {
  for (const NewColumn& c : kNewColumns) {
    const QString table = QString::fromLatin1(c.table);
    const QString column = QString::fromLatin1(c.column);
    {
      // Tests that the table can be read before its columns are examined. The block closes the
      // probe, because a SELECT still open on the table can make SQLite refuse the ALTER further
      // down.
      QSqlQuery probe(db);
      if (!probe.exec(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" LIMIT 1"))) {
        log.append(QStringLiteral("Ошибка подключения к базе:") + errorText(probe));
        return true;  // an unreadable table stops the list, not the check
      }
    }
    bool exists = false;
    {
      QSqlQuery info(db);
      if (info.exec(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')))
        while (info.next())
          if (info.value(1).toString() == column) exists = true;
    }
    if (exists) continue;
    // Identifiers cannot be bound as parameters, so the statement is joined from the constants in
    // kNewColumns. The added column allows null, which is what the rows already in the table get.
    QSqlQuery alter(db);
    if (alter.exec(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN [") + column +
                   QStringLiteral("] ") + QString::fromLatin1(c.type))) {
      log.append(QStringLiteral("Добавлено новое поле:") + column + QStringLiteral(" в таблицу:") + table);
      continue;
    }
    log.append(QStringLiteral("Ошибка добавления поля:") + column + QStringLiteral(" в таблицу:") + table +
               QStringLiteral(" [") + errorText(alter) + QLatin1Char(']'));
    return false;
  }
  return true;
}

}  // namespace

// The opening bracket, the commas and the closing bracket are part of the column lines, so plain
// joining gives a whole statement: "create table StaticLog (Id INTEGER ... DateDo TEXT) ". The
// name goes in unquoted and must be a plain identifier.
QString createJournalTable(const QString& name) {
  QString statement = QStringLiteral("create table ") + name + QLatin1Char(' ');
  for (const char* line : kJournalColumns) statement += QString::fromLatin1(line);
  return statement;
}

// Passing db by value copies a handle, not the connection: the checks work on the connection the
// caller opened, and it stays open afterwards.
void upgradeSettings(QSqlDatabase db, LogLines& log, const std::function<void(const QString&)>& showBox) {
  if (!db.isOpen()) {
    log.append(QStringLiteral("Ошибка подключения к базе:") + db.lastError().text());
    return;
  }
  QStringList names;
  QString error;
  if (!tableNames(db, &names, &error)) log.append(QStringLiteral("Проверка существования таблиц err:[") + error + QLatin1Char(']'));
  createWhenMissing(db, names, QStringLiteral("StaticLog"), log);
  createWhenMissing(db, names, QStringLiteral("FollowLog"), log);
  addEuropeanUnion(db, log);
  if (!repairTemplateColumns(db, log, showBox)) return;
  const bool columnsOk = addNewColumns(db, log);
  // The result of the column check alone picks this line; failures of the table and country checks
  // show in their own lines above it.
  log.append(columnsOk ? QStringLiteral("Проверка таблиц: Ок") : QStringLiteral("Проверка таблиц: Завершена с ОШИБКОЙ"));
}

}  // namespace tv::schema
