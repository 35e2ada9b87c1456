#pragma once
// Readers of the service's tagged replies: a value stands between an opening and a
// closing tag ("<ID>" and "</ID>"); list replies are records each ended by "<br>".
#include <QString>
#include <QStringList>
#include <QStringView>

namespace myfunc {

// The text between the first occurrence of the opening tag and the first occurrence
// of the closing tag after it (possibly ""). "" when the text or a tag is empty, when
// the opening tag is missing, or when no closing tag follows it. Tags do not nest: a
// second opening tag before the closing one is part of the value.
QString FindTag2(const QString& openTag, const QString& closeTag, const QString& text);

// The older reader: as FindTag2, but an opening tag at (1-based) position p counts only
// while p + length(closing tag) < length(text) - length(opening tag). So a pair that
// ends the text and holds at most one character gives "".
QString FindTag(const QString& openTag, const QString& closeTag, const QString& text);

// The records of a list reply: each runs from the end of the previous one up to and
// including the next record end; text behind the last end is not a record. An empty
// text, or one without the end, gives no records. An empty end gives no records.
QStringList SplitRecords(const QString& text, const QString& recordEnd = QStringLiteral("<br>"));

// FindTag2 on a piece of a text, read in place: a view of the value, or an empty view
// when the opening tag is missing or no closing tag follows it.
inline QStringView tagIn(QStringView text, QStringView openTag, QStringView closeTag) {
  const qsizetype at = text.indexOf(openTag);
  if (at < 0) return {};
  const qsizetype from = at + openTag.size();
  const qsizetype end = text.indexOf(closeTag, from);
  if (end < 0) return {};
  return text.sliced(from, end - from);
}

// The records SplitRecords cuts (each with its end), handed to `visit` in order as views
// into the text: a reply of ten thousand rows is not copied record by record.
template <typename Visit>
void forEachRecord(QStringView text, QStringView recordEnd, Visit visit) {
  if (recordEnd.isEmpty()) return;
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = text.indexOf(recordEnd, from);
    if (at < 0) break;
    const qsizetype end = at + recordEnd.size();
    visit(text.sliced(from, end - from));
    from = end;
  }
}

}  // namespace myfunc
