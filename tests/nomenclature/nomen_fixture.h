#pragma once
// The test nomenclature in files of their own: local_base.sqlite and poysn.sqlite made
// from the schema scripts and filled from tests/fixtures/nomenclature, with the identity
// globals pointing at them for the fixture's life.
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "app/Db.h"
#include "app/ShellGlobals.h"

namespace tv::test {

inline QString readFixture(const QString& name) {
  QFile f(QStringLiteral(TV_SOURCE_DIR "/tests/fixtures/nomenclature/") + name);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(f.readAll());
}

inline void runScript(QSqlDatabase db, const QString& script) {
  for (const QString& statement : Db::splitScript(script)) {
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(statement)) << q.lastError().text().toStdString() << "\n" << statement.toStdString();
  }
}

class NomenFiles {
 public:
  NomenFiles() {
    auto& id = shell().identity;
    saved_[0] = id.str_connect;
    saved_[1] = id.str4_connect;
    id.str_connect = dir_.filePath(QStringLiteral("local_base.sqlite"));
    id.str4_connect = dir_.filePath(QStringLiteral("poysn.sqlite"));
  }
  ~NomenFiles() {
    Db::closeAll(DbFile::Base);
    Db::closeAll(DbFile::Poysn);
    shell().identity.str_connect = saved_[0];
    shell().identity.str4_connect = saved_[1];
  }
  void fill(bool notes = true) {
    runScript(Db::connection(DbFile::Base), readFixture(QStringLiteral("local_base.sql")));
    if (notes) runScript(Db::connection(DbFile::Poysn), readFixture(QStringLiteral("poysn.sql")));
  }
  // Replaces a database file with bytes that are no database.
  void corrupt(DbFile which) {
    Db::closeAll(which);
    QFile f(Db::path(which));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(4096, 'x'));
  }
  QString path(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
  QString saved_[2];
};

}  // namespace tv::test
