#pragma once
// The journal and favourites grids of the statistics tab, without the window: how a
// stored row is shown, how its description wraps and how tall its row becomes.
#include <QString>
#include <QStringList>
#include <QVariant>

namespace tv::stat {

// The lines of a journal description (at most 7): one line up to 166 characters, a
// longer one cut after the last space, hyphen, comma or full stop among its first 166
// characters (after character 166 when there is none).
QStringList wrapJournalText(const QString& text);
// 20 + 14 per further line.
int journalRowHeight(int lines);

// A stored date as the grids show it: "dd.MM.yyyy" (with " H:mm:ss" when it has a
// time); other texts as they are.
QString shownDate(const QString& stored);

}  // namespace tv::stat
