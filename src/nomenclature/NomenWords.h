#pragma once
// The word lookup: words of the dictionary (rusword, words_add) that begin with a
// prefix, each sent to the main window as message 1040, whose handler keeps them in the
// sorted list words_2. No control starts the lookup.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tv {

// At most 100 words beginning with `prefix` (compared as a value, never as a pattern),
// in the dictionary's order.
QStringList wordsBeginningWith(QSqlDatabase db, const QString& prefix);

// Sends each of those words to the main window as message 1040.
void LoadWords(const QString& prefix);

}  // namespace tv
