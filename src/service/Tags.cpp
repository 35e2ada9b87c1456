/*
 * Cuts values and records out of tagged reply text by plain substring search, with no parsing
 * state. A list reply is first split into records, then a tag reader is run on each one.
 */
#include "service/Tags.h"

namespace myfunc {

QString FindTag2(const QString& openTag, const QString& closeTag, const QString& text) {
  if (text.isEmpty() || openTag.isEmpty() || closeTag.isEmpty()) return QString();
  const qsizetype open = text.indexOf(openTag);
  if (open < 0) return QString();
  const qsizetype from = open + openTag.size();
  const qsizetype close = text.indexOf(closeTag, from);
  if (close < 0) return QString();
  return text.mid(from, close - from);
}

QString FindTag(const QString& openTag, const QString& closeTag, const QString& text) {
  if (text.isEmpty() || openTag.isEmpty() || closeTag.isEmpty()) return QString();
  // The position rule only gets stricter as p grows, so only the first occurrence of
  // the opening tag can be a candidate.
  const qsizetype open = text.indexOf(openTag);
  if (open < 0) return QString();
  const qsizetype p = open + 1;
  // With "<A>", "</A>" and the text "<A>x</A>", 1 + 4 < 8 - 3 is false and the value is dropped;
  // "<A>xy</A>" gives 5 < 6 and returns "xy".
  if (!(p + closeTag.size() < text.size() - openTag.size())) return QString();
  const qsizetype from = open + openTag.size();
  const qsizetype close = text.indexOf(closeTag, from);
  if (close < 0) return QString();
  return text.mid(from, close - from);
}

QStringList SplitRecords(const QString& text, const QString& recordEnd) {
  QStringList records;
  if (recordEnd.isEmpty()) return records;
  qsizetype start = 0;
  for (;;) {
    const qsizetype at = text.indexOf(recordEnd, start);
    if (at < 0) break;
    // "a<br>b<br>c" yields "a<br>" and "b<br>"; the trailing "c" is never added.
    const qsizetype end = at + recordEnd.size();
    records << text.mid(start, end - start);
    start = end;
  }
  return records;
}

}  // namespace myfunc
