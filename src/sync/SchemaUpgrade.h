#pragma once
// Brings an older settings database up to the layout the program expects: the
// statistics journal and favourites tables, the European Union among the countries,
// one column row per post-template field with field 12 present, and the sender-name
// column of the two mail tables. Every check is idempotent: an up-to-date database is
// left as it was. Each outcome is one line of the start-up log.
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace tv {

class LogLines;

namespace schema {

// The statement that creates the journal ("StaticLog") or favourites ("FollowLog")
// table, with the columns a new database gets.
QString createJournalTable(const QString& name);

// Runs every check on `db`, appending its lines to `log`. `showBox` shows the failure
// box of the template-column repairs and returns when the user has closed it; after
// such a failure the remaining checks wait for the next start.
void upgradeSettings(QSqlDatabase db, LogLines& log, const std::function<void(const QString&)>& showBox);

}  // namespace schema
}  // namespace tv
