/*
 * Checks a database file in two stages, first its 16-byte header and then SQLite's quick check, so
 * a file of another kind is refused before SQLite opens it.
 */
#include "common/DatabaseCheck.h"

#include <sqlite3.h>

#include <QFile>
#include <QUrl>

namespace tv::dbcheck {

namespace {

void setWhy(QString* why, const QString& text) {
  if (why) *why = text;
}

}  // namespace

bool hasSqliteHeader(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  // The length 16 takes in the literal's closing zero byte, which is part of the header. A shorter
  // file compares unequal.
  return f.read(16) == QByteArray("SQLite format 3", 16);
}

bool isWholeDatabase(const QString& path, QString* why) {
  if (!hasSqliteHeader(path)) {
    setWhy(why, QStringLiteral("файл не является базой данных"));
    return false;
  }
  // "immutable": SQLite reads the file as it is and writes nothing beside it, whatever
  // journal mode its header names.
  const QByteArray uri =
      QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toUtf8() + QByteArrayLiteral("?immutable=1");
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  if (opened != SQLITE_OK) {
    setWhy(why, QStringLiteral("база данных не открывается: ") + QString::fromUtf8(sqlite3_errstr(opened)));
    // SQLite usually hands out a handle even when opening fails, so it must be closed here too;
    // closing null does nothing.
    sqlite3_close(db);
    return false;
  }
  bool whole = false;
  QString problem;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK) {
    // A whole database answers one row "ok"; a damaged one lists its faults instead.
    int rows = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      const QString line = text ? QString::fromUtf8(text) : QString();
      if (++rows == 1) problem = line;
    }
    // All three conditions are needed: the check ran to its end, gave a single row, and that row
    // was "ok". Otherwise the first reported fault, or SQLite's error if stepping failed, becomes
    // the reason.
    whole = rc == SQLITE_DONE && rows == 1 && problem == QLatin1String("ok");
    if (rc != SQLITE_DONE) problem = QString::fromUtf8(sqlite3_errmsg(db));
  } else {
    problem = QString::fromUtf8(sqlite3_errmsg(db));
  }
  // The statement must be finalized first, or sqlite3_close would refuse to close the connection.
  sqlite3_finalize(st);
  sqlite3_close(db);
  if (!whole) setWhy(why, QStringLiteral("база данных повреждена: ") + problem);
  return whole;
}

}  // namespace tv::dbcheck
