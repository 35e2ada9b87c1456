/*
 * Decides which stored result rows are shown and how they look, working on plain values.
 * filterRows first settles the checks of both lists, then turns the post checks into flags on the
 * caller's entries, and only then tests each row against mark and post. It relies on the row
 * layout of recordRow, with the mark in column 14 and the post code in column 15, and on the post
 * list and the entries sharing their indexes. The other functions keep no state and serve
 * wrapping, colours and the clipboard.
 */
#include "analysis/StatFilter.h"

namespace tv::stat {

namespace {

// The rule of both lists: the all state is a click on "Все" (or none yet) with it
// checked; then the other items are unchecked, otherwise "Все" is.
bool applyRule(QVector<bool>& checked, int clicked) {
  // An empty list filters nothing out, and returning here also protects the access to item 0.
  if (checked.isEmpty()) return true;
  // With checks {true, false, true}, a click on item 2 leaves {false, false, true}, and a click on
  // item 0 leaves {true, false, false}. Unchecking item 0 with no other item checked leaves
  // nothing checked, so no row passes.
  const bool all = clicked <= 0 && checked[0];
  if (all) {
    for (int k = 1; k < checked.size(); ++k) checked[k] = false;
  } else {
    checked[0] = false;
  }
  return all;
}

}  // namespace

FilterResult filterRows(const QVector<QStringList>& stored, QVector<PostEntry>* entries,
                        const ListState& posts, const ListState& marks, int total) {
  FilterResult r;
  r.postChecked = posts.checked;
  r.ktsChecked = marks.checked;
  r.allPosts = applyRule(r.postChecked, posts.clicked);
  for (int k = 0; k < entries->size(); ++k)
    (*entries)[k].flag = !r.allPosts && k >= 1 && k < r.postChecked.size() && r.postChecked[k];
  r.postSummary = r.allPosts ? QStringLiteral("Все") : QStringLiteral("Выбрано несколько постов");
  r.allMarks = applyRule(r.ktsChecked, marks.clicked);
  r.ktsSummary = r.allMarks ? QStringLiteral("Все") : QStringLiteral("Выбрано несколько ктс");

  for (const QStringList& row : stored) {
    const QString mark = row.value(14), post = row.value(15);
    // Item 1 stands for rows without a mark and item j from 2 on for mark j - 2, so item 5 lets
    // mark "3" through.
    bool markOk = r.allMarks || (r.ktsChecked.value(1) && mark.isEmpty());
    for (int j = 2; !markOk && j < r.ktsChecked.size(); ++j)
      markOk = r.ktsChecked[j] && QString::number(j - 2) == mark;
    if (!markOk) continue;
    bool postOk = r.allPosts;
    for (int k = 0; !postOk && k < entries->size(); ++k)
      postOk = (*entries)[k].flag && (*entries)[k].code == post;
    if (!postOk) continue;
    QStringList shown = row;
    // Only the copy is renumbered; the stored row keeps its own number. A stored row needs at
    // least one column here.
    shown[0] = QString::number(r.rows.size() + 1);
    r.rows.append(shown);
  }
  r.countLine = QStringLiteral("Показано: ") + QString::number(r.rows.size()) + QStringLiteral(" из ") +
                QString::number(total);
  return r;
}

QStringList wrapDescription(const QString& text) {
  auto cut = [](const QString& line) {
    // The line must have at least 39 characters, because the scan starts at index 38. The
    // separator stays at the end of its line: a last space at index 30 cuts after 31 characters.
    int c = 40;
    for (int i = 38; i >= 0; --i) {
      const QChar ch = line.at(i);
      if (ch == QLatin1Char(' ') || ch == QLatin1Char('-') || ch == QLatin1Char(',') ||
          ch == QLatin1Char('.')) {
        c = i + 1;
        break;
      }
    }
    return c;
  };
  if (text.size() <= 40) return {text};
  QStringList lines;
  int c = cut(text);
  lines << text.left(c);
  QString rest = text.mid(c);
  while (!rest.isEmpty()) {
    // After six lines the remainder becomes the seventh whole, however long it is. A remainder
    // under 40 characters must not reach cut, which could read past its end.
    if (lines.size() == 6 || rest.size() < 40) {
      lines << rest;
      break;
    }
    c = cut(rest);
    lines << rest.left(c);
    rest = rest.mid(c);
  }
  return lines;
}

int rowHeight(int lines) {
  static const int heights[] = {20, 34, 46, 58, 70, 82, 94};
  // Line counts outside 1 to 7 are clamped: 0 gives 20 and 9 gives 94.
  return heights[qBound(1, lines, 7) - 1];
}

QColor markColour(const QString& mark) {
  if (mark.isEmpty()) return QColor(0xEC, 0xFC, 0xFF);
  if (mark == QLatin1String("0")) return QColor(0xF2, 0xFF, 0xF4);
  if (mark == QLatin1String("1")) return QColor(0xFF, 0xE1, 0xE1);
  if (mark.size() == 1 && mark[0] >= QLatin1Char('2') && mark[0] <= QLatin1Char('9'))
    return QColor(0xFD, 0xF3, 0xDF);
  return {};
}

QColor ktsItemColour(int k) {
  // List items run two ahead of the marks, as in filterRows; items from 4 on share the colour of
  // mark "2".
  switch (k) {
    case 0:
      return {};
    case 1:
      return markColour(QString());
    case 2:
      return markColour(QStringLiteral("0"));
    case 3:
      return markColour(QStringLiteral("1"));
    default:
      return markColour(QStringLiteral("2"));
  }
}

QString smallLatin(const QString& text) {
  QString out = text;
  for (QChar& c : out)
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
  return out;
}

QString copyBlock(const QStringList& headers, const QVector<QStringList>& cells) {
  QStringList lines{headers.join(QLatin1Char('\t'))};
  for (const QStringList& row : cells) lines << row.join(QLatin1Char('\t'));
  return lines.join(QLatin1Char('\n'));
}

QString copyRow(const QStringList& row) {
  if (row.value(1).isEmpty()) return QString();
  QString out;
  for (int c = 1; c <= 13; ++c) out += QLatin1Char('\t') + row.value(c);
  return out;
}

}  // namespace tv::stat
