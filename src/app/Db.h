#pragma once
// The five local SQLite databases. Each thread gets its own connection to a file,
// opened on first use and kept until the thread ends or closeAll() is called for the
// file; a missing file is created from the schema script of the same base name. Every
// connection runs in WAL mode with a busy time-out and knows the function
// lowerfold(text): Unicode case folding, for the comparisons and LIKE patterns that
// must ignore case in Cyrillic as well ("lowerfold(NameCountry) = lowerfold(?)").
// Statements take their values as bound parameters only.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tv {

enum class DbFile { Base, Sett, Word, Poysn, Mess };

class Db {
 public:
  static constexpr DbFile all[] = {DbFile::Base, DbFile::Sett, DbFile::Word, DbFile::Poysn, DbFile::Mess};

  // "local_base.sqlite" and its companions; the schema script is the base name + ".sql".
  static QString fileName(DbFile which);
  // The file's full path as the identity globals hold it (str_connect and companions).
  static QString path(DbFile which);

  // The calling thread's connection to the file, opened (and the file created) on first
  // use. On failure the returned database is not open and lastError(which) tells why in
  // Russian; the next call tries again.
  static QSqlDatabase connection(DbFile which);
  // The text of the last failure to open the file on any thread; empty after a success.
  static QString lastError(DbFile which);

  // Creates every missing file and checks that each opens as a database; returns one
  // Russian error text per file that cannot be used (the program carries on without it).
  static QStringList prepareAll();
  // Creates the file from its schema script when it is missing (or empty). True when the
  // file exists afterwards; `error` gets the reason otherwise.
  static bool ensureFile(DbFile which, QString* error = nullptr);

  // True when this run made the file (from its schema, or from the shipped copy in the
  // data folder's Update sub-folder): it holds nothing of the user's yet. Provisioning
  // clears it once the user's own copy has taken the file's place.
  static bool createdThisRun(DbFile which);
  static void setCreatedThisRun(DbFile which, bool created);
  // The name of the file's shipped copy in Update ("local_base.new"); empty for a file
  // that is never shipped.
  static QString shippedName(DbFile which);
  // Whether the file begins with the SQLite header (a cut download or an error page
  // does not).
  static bool isSqliteFile(const QString& path);

  // Closes every connection of every thread to the file, so that it can be replaced.
  // Call it only while no other thread is running a statement on the file; a thread
  // whose connection was closed reopens it on its next connection() call.
  static void closeAll(DbFile which);

  // The folder holding the schema scripts: $TV_SCHEMA_DIR, else "schema" beside the
  // program, else the source tree's schema folder.
  static QString schemaDir();
  // The statements of a script, split at the semicolons that end them (outside quotes
  // and comments).
  static QStringList splitScript(const QString& script);
};

}  // namespace tv
