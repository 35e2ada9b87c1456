/*
 * Prepares journal texts for display: wraps descriptions, derives the row height from the line
 * count and reformats stored dates.
 */
#include "analysis/StatJournalGrid.h"

#include <QDateTime>

#include "common/RuFormat.h"

namespace tv::stat {

QStringList wrapJournalText(const QString& text) {
  QStringList lines;
  QString rest = text;
  // After six cuts the remainder becomes the seventh line whole, even when it is longer than 166
  // characters.
  while (rest.size() > 166 && lines.size() < 6) {
    int c = 166;
    for (int i = 165; i >= 0; --i) {
      const QChar ch = rest.at(i);
      if (ch == QLatin1Char(' ') || ch == QLatin1Char('-') || ch == QLatin1Char(',') ||
          ch == QLatin1Char('.')) {
        c = i + 1;
        break;
      }
    }
    lines << rest.left(c);
    rest = rest.mid(c);
  }
  lines << rest;
  return lines;
}

// Three lines give 20 + 14 * 2 = 48; nine are clamped to seven and give 104.
int journalRowHeight(int lines) { return 20 + 14 * (qBound(1, lines, 7) - 1); }

QString shownDate(const QString& stored) {
  const QDateTime dt = QDateTime::fromString(stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (dt.isValid()) return tv::ru::formatDate(dt.date()) + QLatin1Char(' ') + tv::ru::formatTime(dt.time());
  // The length test keeps a date followed by other text unchanged.
  const QDate d = QDate::fromString(stored.left(10), QStringLiteral("yyyy-MM-dd"));
  if (d.isValid() && stored.size() == 10) return tv::ru::formatDate(d);
  return stored;
}

}  // namespace tv::stat
