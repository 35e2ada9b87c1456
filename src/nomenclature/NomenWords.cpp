/*
 * Finds stored words by their beginning and sends each to the main window as a message of its own.
 */
#include "nomenclature/NomenWords.h"

#include <QSqlQuery>
#include <QVariant>

#include "app/Db.h"
#include "app/Messages.h"

namespace tv {

QStringList wordsBeginningWith(QSqlDatabase db, const QString& prefix) {
  QStringList out;
  if (!db.isOpen()) return out;
  QSqlQuery q(db);
  // The prefix is bound twice, for its length and the comparison; unlike LIKE, substr takes % and
  // _ literally.
  q.prepare(QStringLiteral(
      "SELECT wrds FROM words_add WHERE substr(wrds, 1, length(?)) = ? ORDER BY id LIMIT 100"));
  q.addBindValue(prefix);
  q.addBindValue(prefix);
  if (q.exec())
    while (q.next()) out << q.value(0).toString();
  return out;
}

void LoadWords(const QString& prefix) {
  for (const QString& w : wordsBeginningWith(Db::connection(DbFile::Word), prefix))
    sendMessage(Target::Main, kMsgAddWords, w);
}

}  // namespace tv
