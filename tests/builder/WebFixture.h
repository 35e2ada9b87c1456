#pragma once
// The builders' web tests: a private data folder with its nomenclature database, the
// stand-in serving the pages, and helpers to read the tables back.
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include "support/WindowEnv.h"

namespace tv::test {

class WebFixture : public WindowEnv {
 protected:
  QSqlDatabase base() { return db(DbFile::Base); }
  void exec(const QString& sql) {
    QSqlQuery q(base());
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
  }
  // The rows of a query, each row's columns joined by "|".
  QStringList rows(const QString& sql) {
    QStringList out;
    QSqlQuery q(base());
    EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " " << sql.toStdString();
    while (q.next()) {
      QStringList cols;
      for (int i = 0; i < q.record().count(); ++i) cols << q.value(i).toString();
      out << cols.join(u'|');
    }
    return out;
  }
  int count(const QString& table) {
    const QStringList r = rows(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    return r.isEmpty() ? -1 : r.first().toInt();
  }
};

}  // namespace tv::test
