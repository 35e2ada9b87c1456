#pragma once
// Readers of the service's tagged replies: a value stands between an opening and a
// closing tag ("<ID>" and "</ID>"); list replies are records each ended by "<br>".
#include <QString>
#include <QStringList>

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

}  // namespace myfunc
