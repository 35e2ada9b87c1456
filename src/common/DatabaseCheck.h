#pragma once
// Whether a file that is to replace a database is one: a cut download, an error page
// saved under the database's name or a file with damaged pages must never take the
// place of a database that works. Both programs check a shipped database with it before
// they install it.
#include <QString>

namespace tv::dbcheck {

// Whether the file begins with the SQLite header.
bool hasSqliteHeader(const QString& path);

// Whether the file is a whole SQLite database: it has the header, SQLite opens it, and
// its quick check of every page and index passes. The file is opened read-only as an
// unchanging file, so nothing (no journal, no shared-memory file) is made beside it.
// `why` gets the reason in Russian when it is not.
bool isWholeDatabase(const QString& path, QString* why = nullptr);

}  // namespace tv::dbcheck
