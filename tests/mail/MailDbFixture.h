/*
 * Runs the program's settings script into a SQLite file in a temporary folder, so tests work on
 * the real table layout through db() and compare contents as text through rows(). The destructor
 * closes the connection before the folder member goes.
 */
#pragma once
// A private settings database with the program's own schema, on its own connection.
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include "app/Db.h"

class MailDb {
 public:
  MailDb() : name_(QUuid::createUuid().toString()) {
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(dir_.filePath(QStringLiteral("local_sett.sqlite")));
    db_.open();
    QFile f(tv::Db::schemaDir() + QStringLiteral("/local_sett.sql"));
    f.open(QIODevice::ReadOnly);
    for (const QString& s : tv::Db::splitScript(QString::fromUtf8(f.readAll()))) {
      QSqlQuery q(db_);
      q.exec(s);
    }
  }
  ~MailDb() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
  }
  QSqlDatabase& db() { return db_; }
  QString folder() const { return dir_.path(); }
  // Gives one line per record with cells joined by |. NULL is spelled out to differ from empty
  // text, and a failed query returns its error as the only line.
  QStringList rows(const QString& sql) {
    QStringList out;
    QSqlQuery q(db_);
    if (!q.exec(sql)) return {QStringLiteral("ERROR ") + q.lastError().text()};
    while (q.next()) {
      QStringList cells;
      for (int i = 0; i < q.record().count(); ++i)
        cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
      out << cells.join(QLatin1Char('|'));
    }
    return out;
  }

 private:
  QTemporaryDir dir_;
  QString name_;
  QSqlDatabase db_;
};
