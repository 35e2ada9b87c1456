#include "app/Db.h"

#include <dlfcn.h>
#include <sqlite3.h>
#include <stdio.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <vector>

#include "app/ShellGlobals.h"
#include "common/DatabaseCheck.h"
#include "common/SafeFile.h"
#include "common/SystemErrors.h"

namespace tv {

namespace {

constexpr int kFiles = 5;
constexpr int kBusyTimeoutMs = 5000;

int indexOf(DbFile which) { return static_cast<int>(which); }

// ---- the SQLite functions behind the Qt driver --------------------------------------
// The QSQLITE plugin brings the system's libsqlite3 into the process; the few calls that
// Qt does not offer (registering a function) are looked up in that same library, so that
// they act on the handles the driver made.
struct SqliteApi {
  decltype(&sqlite3_create_function_v2) createFunction = nullptr;
  decltype(&sqlite3_value_type) valueType = nullptr;
  decltype(&sqlite3_value_text16) valueText16 = nullptr;
  decltype(&sqlite3_value_bytes16) valueBytes16 = nullptr;
  decltype(&sqlite3_result_text16) resultText16 = nullptr;
  decltype(&sqlite3_result_null) resultNull = nullptr;
  bool ok = false;
};

const SqliteApi& sqliteApi() {
  static const SqliteApi api = [] {
    SqliteApi a;
    // Only the copy that is already loaded: a second, different library must never
    // touch the driver's handles.
    void* lib = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return a;
    a.createFunction = reinterpret_cast<decltype(a.createFunction)>(dlsym(lib, "sqlite3_create_function_v2"));
    a.valueType = reinterpret_cast<decltype(a.valueType)>(dlsym(lib, "sqlite3_value_type"));
    a.valueText16 = reinterpret_cast<decltype(a.valueText16)>(dlsym(lib, "sqlite3_value_text16"));
    a.valueBytes16 = reinterpret_cast<decltype(a.valueBytes16)>(dlsym(lib, "sqlite3_value_bytes16"));
    a.resultText16 = reinterpret_cast<decltype(a.resultText16)>(dlsym(lib, "sqlite3_result_text16"));
    a.resultNull = reinterpret_cast<decltype(a.resultNull)>(dlsym(lib, "sqlite3_result_null"));
    a.ok = a.createFunction && a.valueType && a.valueText16 && a.valueBytes16 && a.resultText16 && a.resultNull;
    return a;
  }();
  return api;
}

// lowerfold(x): x with Unicode case folding; NULL stays NULL.
void lowerfoldFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const SqliteApi& a = sqliteApi();
  if (a.valueType(argv[0]) == SQLITE_NULL) {
    a.resultNull(ctx);
    return;
  }
  const void* units = a.valueText16(argv[0]);
  const int bytes = a.valueBytes16(argv[0]);
  const QString folded =
      QString::fromUtf16(static_cast<const char16_t*>(units), bytes / 2).toCaseFolded();
  a.resultText16(ctx, folded.utf16(), int(folded.size() * 2), SQLITE_TRANSIENT);
}

bool registerFunctions(const QSqlDatabase& db) {
  const SqliteApi& a = sqliteApi();
  if (!a.ok) return false;
  const QVariant v = db.driver()->handle();
  if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return false;
  sqlite3* handle = *static_cast<sqlite3* const*>(v.data());
  if (!handle) return false;
  return a.createFunction(handle, "lowerfold", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC, nullptr,
                          &lowerfoldFunction, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// ---- registry of the connections of all threads ---------------------------------------
struct Entry {
  QString name;
  DbFile which;
  QSqlDatabase db;  // a handle on the thread's connection, so that closeAll() reaches it
};

QMutex& registryMutex() {
  static QMutex m;
  return m;
}
QList<Entry>& registry() {
  static QList<Entry> r;
  return r;
}
QString& lastErrorSlot(DbFile which) {
  static QString errors[kFiles];
  return errors[indexOf(which)];
}
std::atomic<int> connectionCounter{0};

// This thread's connection names; removed when the thread ends (a QThread's as it
// finishes, before wait() returns; any other thread's at its exit).
struct ThreadConnections {
  QString names[kFiles];
  bool watched = false;
  void removeAll() {
    for (QString& name : names) {
      if (name.isEmpty()) continue;
      {
        QMutexLocker lock(&registryMutex());
        QList<Entry>& r = registry();
        for (int i = r.size() - 1; i >= 0; --i)
          if (r[i].name == name) r.removeAt(i);
      }
      {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid()) db.close();
      }
      QSqlDatabase::removeDatabase(name);
      name.clear();
    }
  }
  ~ThreadConnections() { removeAll(); }
};
thread_local ThreadConnections threadConnections;

void setLastError(DbFile which, const QString& text) {
  QMutexLocker lock(&registryMutex());
  lastErrorSlot(which) = text;
}

QString quoted(const QString& path) { return QStringLiteral("«") + QDir::toNativeSeparators(path) + QStringLiteral("»"); }

bool makeUserOnly(const QString& path) {
  return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Looks at the file's first bytes: an SQLite file starts with "SQLite format 3\0".
// Returns an empty text when the file can be used.
QString checkHeader(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return QStringLiteral("Не удалось открыть базу данных %1: нет доступа к файлу (%2)")
        .arg(quoted(path), fileErrorText(f));
  const QByteArray head = f.read(16);
  if (head != QByteArray("SQLite format 3\0", 16))
    return QStringLiteral("Не удалось открыть базу данных %1: файл повреждён или не является базой данных SQLite")
        .arg(quoted(path));
  return QString();
}

// One per file: two threads never make the same file at once, while different files may
// be made side by side.
QMutex& createMutex(DbFile which) {
  static QMutex m[kFiles];
  return m[indexOf(which)];
}

}  // namespace

QString Db::fileName(DbFile which) {
  switch (which) {
    case DbFile::Base: return QStringLiteral("local_base.sqlite");
    case DbFile::Sett: return QStringLiteral("local_sett.sqlite");
    case DbFile::Word: return QStringLiteral("rusword.sqlite");
    case DbFile::Poysn: return QStringLiteral("poysn.sqlite");
    case DbFile::Mess: return QStringLiteral("local_mess.sqlite");
  }
  return QString();
}

QString Db::path(DbFile which) {
  const IdentityGlobals& g = shell().identity;
  switch (which) {
    case DbFile::Base: return g.str_connect;
    case DbFile::Sett: return g.str2_connect;
    case DbFile::Word: return g.str3_connect;
    case DbFile::Poysn: return g.str4_connect;
    case DbFile::Mess: return g.str_mess_connect;
  }
  return QString();
}

QString Db::schemaDir() {
  const QByteArray env = qgetenv("TV_SCHEMA_DIR");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  if (QCoreApplication::instance()) {
    // Beside the program, or beside one of the folders above it (a test program of the
    // build tree lies some folders below the build's own schema copy).
    QDir dir(QCoreApplication::applicationDirPath());
    for (int up = 0; up < 4; ++up) {
      const QString beside = dir.filePath(QStringLiteral("schema"));
      if (QFileInfo::exists(beside + QStringLiteral("/local_sett.sql"))) return beside;
      if (!dir.cdUp()) break;
    }
  }
  // A program run from its build tree (a test in a sub-folder): the scripts of the
  // source tree, whose place the build records (not __FILE__, which a compiler cache
  // may make relative).
  return QStringLiteral(TV_SCHEMA_SOURCE_DIR);
}

QStringList Db::splitScript(const QString& script) {
  QStringList out;
  QString current;
  const qsizetype n = script.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = script[i];
    const QChar next = i + 1 < n ? script[i + 1] : QChar();
    if (c == u'-' && next == u'-') {  // line comment: dropped
      while (i < n && script[i] != u'\n') ++i;
      current += u'\n';
      continue;
    }
    if (c == u'/' && next == u'*') {  // block comment: dropped
      i += 2;
      while (i + 1 < n && !(script[i] == u'*' && script[i + 1] == u'/')) ++i;
      ++i;
      current += u' ';
      continue;
    }
    if (c == u'\'' || c == u'"') {  // quoted text, a doubled quote stays inside
      const QChar q = c;
      current += c;
      ++i;
      while (i < n) {
        current += script[i];
        if (script[i] == q) {
          if (i + 1 < n && script[i + 1] == q) {
            current += script[++i];
          } else {
            break;
          }
        }
        ++i;
      }
      continue;
    }
    if (c == u';') {
      const QString s = current.trimmed();
      if (!s.isEmpty()) out << s;
      current.clear();
      continue;
    }
    current += c;
  }
  const QString s = current.trimmed();
  if (!s.isEmpty()) out << s;
  return out;
}

bool Db::ensureFile(DbFile which, QString* error) {
  auto fail = [&](const QString& text) {
    if (error) *error = text;
    return false;
  };
  const QString target = path(which);
  if (target.isEmpty())
    return fail(QStringLiteral("Не задан путь к базе данных %1").arg(fileName(which)));

  QMutexLocker lock(&createMutex(which));
  const QFileInfo info(target);
  if (info.exists() && info.size() > 0) return true;

  // A shipped copy that is already in the Update sub-folder takes the place of the schema.
  const QString shipped = shippedName(which).isEmpty()
                              ? QString()
                              : info.absolutePath() + QStringLiteral("/Update/") + shippedName(which);
  if (!shipped.isEmpty() && dbcheck::isWholeDatabase(shipped)) {
    const QString temp = target + QStringLiteral(".new%1").arg(QCoreApplication::applicationPid());
    QFile::remove(temp);
    safefile::hold(temp);
    // Copied, made the user's only, synced and renamed into place, the folder synced.
    const bool installed = QFile::copy(shipped, temp) && safefile::commit(temp, target, safefile::kPrivateFile);
    safefile::release(temp);
    if (installed) {
      setCreatedThisRun(which, true);
      return true;
    }
    QFile::remove(temp);  // the schema below makes the file instead
  }

  const QString scriptPath = schemaDir() + u'/' + QFileInfo(fileName(which)).completeBaseName() + QStringLiteral(".sql");
  QFile scriptFile(scriptPath);
  if (!scriptFile.open(QIODevice::ReadOnly))
    return fail(QStringLiteral("Не удалось создать базу данных %1: не найден сценарий %2")
                    .arg(quoted(target), quoted(scriptPath)));
  const QStringList statements = splitScript(QString::fromUtf8(scriptFile.readAll()));

  if (!safefile::makeFolder(info.absolutePath()))
    return fail(QStringLiteral("Не удалось создать папку %1").arg(quoted(info.absolutePath())));

  // Built under a temporary name and renamed into place, so that a failure never leaves
  // a half-made database under the real name. The empty file is made readable by the user
  // only before SQLite writes to it (its journal files take the same mode).
  const QString temp = target + QStringLiteral(".new%1").arg(QCoreApplication::applicationPid());
  QFile::remove(temp);
  safefile::hold(temp);  // not a stale file while it is being made
  struct Release {
    const QString& temp;
    ~Release() { safefile::release(temp); }
  } release{temp};
  {
    QFile f(temp);
    if (!f.open(QIODevice::WriteOnly) || !makeUserOnly(temp))
      return fail(
          QStringLiteral("Не удалось создать базу данных %1: %2").arg(quoted(target), fileErrorText(f)));
  }
  QString failure;
  const QString name = QStringLiteral("tv_create_%1").arg(connectionCounter.fetch_add(1));
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(temp);
    if (!db.open()) {
      failure = db.lastError().text();
    } else {
      QSqlQuery q(db);
      // The file is built under its temporary name and synced as a whole before it takes
      // the real one: SQLite's own journal on disk and its syncs would only add waits.
      q.exec(QStringLiteral("PRAGMA journal_mode=MEMORY"));
      q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
      db.transaction();
      for (const QString& st : statements) {
        if (!q.exec(st)) {
          failure = q.lastError().text() + QStringLiteral(" [") + st.left(80) + u']';
          break;
        }
      }
      q.finish();
      if (failure.isEmpty()) {
        if (!db.commit()) failure = db.lastError().text();
      } else {
        db.rollback();
      }
      // Made in the journal mode every connection sets, so that the first connection
      // finds nothing to change (the change is a journalled write with syncs of its own).
      if (failure.isEmpty()) {
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        q.finish();
      }
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  // Synced before it takes the real name, and the folder after, so that a power cut
  // leaves the whole database or none.
  QString why;
  if (failure.isEmpty() && !safefile::commit(temp, target, safefile::kPrivateFile, &why)) failure = why;
  if (!failure.isEmpty()) {
    QFile::remove(temp);
    return fail(QStringLiteral("Не удалось создать базу данных %1: %2").arg(quoted(target), failure));
  }
  setCreatedThisRun(which, true);
  return true;
}

namespace {
std::atomic<int> createdMask{0};
}

bool Db::createdThisRun(DbFile which) { return (createdMask.load() >> int(which)) & 1; }

void Db::setCreatedThisRun(DbFile which, bool created) {
  if (created)
    createdMask.fetch_or(1 << int(which));
  else
    createdMask.fetch_and(~(1 << int(which)));
}

QString Db::shippedName(DbFile which) {
  switch (which) {
    case DbFile::Base: return QStringLiteral("local_base.new");
    case DbFile::Sett: return QStringLiteral("local_sett.new");
    case DbFile::Poysn: return QStringLiteral("poysn.new");
    case DbFile::Mess: return QStringLiteral("local_mess.new");
    case DbFile::Word: break;
  }
  return QString();
}

bool Db::isSqliteFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  return f.read(16) == QByteArray("SQLite format 3", 16);
}

QSqlDatabase Db::connection(DbFile which) {
  ThreadConnections& mine = threadConnections;
  if (!mine.watched) {
    mine.watched = true;
    QThread* thread = QThread::currentThread();
    if (QCoreApplication::instance() && thread != QCoreApplication::instance()->thread())
      QObject::connect(thread, &QThread::finished, [] { threadConnections.removeAll(); });
  }
  QString& name = mine.names[indexOf(which)];
  if (name.isEmpty())
    name = QStringLiteral("tv_db%1_%2").arg(indexOf(which)).arg(connectionCounter.fetch_add(1));

  QSqlDatabase db;
  if (QSqlDatabase::contains(name)) {
    db = QSqlDatabase::database(name, false);
  } else {
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    QMutexLocker lock(&registryMutex());
    registry().append(Entry{name, which, db});
  }

  const QString target = path(which);
  if (db.isOpen() && db.databaseName() == target) return db;
  if (db.isOpen()) db.close();  // the globals point elsewhere now

  auto fail = [&](const QString& text) {
    if (db.isOpen()) db.close();
    setLastError(which, text);
    return db;
  };

  QString error;
  if (!ensureFile(which, &error)) return fail(error);
  error = checkHeader(target);
  if (!error.isEmpty()) return fail(error);
  makeUserOnly(target);

  db.setDatabaseName(target);
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
  if (!db.open())
    return fail(QStringLiteral("Не удалось открыть базу данных %1: %2").arg(quoted(target), db.lastError().text()));
  {
    QSqlQuery q(db);
    // The first read shows whether the file really is a database.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
      return fail(QStringLiteral("Не удалось открыть базу данных %1: файл повреждён или не является базой данных SQLite (%2)")
                      .arg(quoted(target), q.lastError().text()));
    q.finish();
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.finish();
  }
  if (!registerFunctions(db))
    return fail(QStringLiteral("Не удалось подготовить базу данных %1: функции сравнения без учёта регистра недоступны")
                    .arg(quoted(target)));
  setLastError(which, QString());
  return db;
}

QString Db::lastError(DbFile which) {
  QMutexLocker lock(&registryMutex());
  return lastErrorSlot(which);
}

QStringList Db::prepareAll() {
  // The files that are not there yet (all of them on a first start) are made side by
  // side, each waiting on its own syncs; the connections are then opened in their order,
  // and a file that could not be made is tried again and told by its own connection.
  std::vector<QFuture<void>> making;
  for (DbFile w : all) {
    const QFileInfo info(path(w));
    if (!path(w).isEmpty() && !(info.exists() && info.size() > 0))
      making.push_back(QtConcurrent::run([w] { ensureFile(w); }));
  }
  for (QFuture<void>& f : making) f.waitForFinished();
  QStringList errors;
  for (DbFile w : all) {
    QSqlDatabase db = connection(w);
    if (!db.isOpen()) errors << lastError(w);
  }
  return errors;
}

void Db::closeAll(DbFile which) {
  QMutexLocker lock(&registryMutex());
  for (Entry& e : registry())
    if (e.which == which && e.db.isOpen()) e.db.close();
}

}  // namespace tv
