/*
 * Builds the details text in stages: loadPoysn() reads the explanatory notes of a code,
 * detailPieces() arranges them with the row's own texts as coloured paragraphs, and showDetails()
 * writes these into the control. The texts pass through normalizeBreaks() on the way, because the
 * stored ones mark line ends in several styles. The red of the codes is laid over the finished
 * document last, replacing the paragraph colour there.
 */
#include "nomenclature/TnvedDetails.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "common/myfunc.h"
#include "nomenclature/RateTable.h"
#include "nomenclature/TnvedStore.h"

namespace tv {

QString normalizeBreaks(const QString& text) {
  static const QRegularExpression br(QStringLiteral("<\\s*/?\\s*br\\s*/?\\s*>"),
                                     QRegularExpression::CaseInsensitiveOption);
  QString t = text;
  t.replace(br, QStringLiteral("\n"));
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
  t.replace(u'\r', u'\n');
  // A break written both ways ("</br>" and CR LF after it) is still one break.
  static const QRegularExpression blankLines(QStringLiteral("\n[ \t]*\n"));
  // Blank lines inside the text go as well. One pass is not enough because matches do not overlap:
  // three breaks in a row become two in the first pass and one in the second.
  QString before;
  do {
    before = t;
    t.replace(blankLines, QStringLiteral("\n"));
  } while (t != before);
  while (t.endsWith(u'\n') || t.endsWith(u' ')) t.chop(1);
  while (t.startsWith(u'\n')) t.remove(0, 1);
  return t;
}

bool loadPoysn(QSqlDatabase db, const QString& code, PoysnNotes& notes, QString* error) {
  // Cleared before any check, so a failed read leaves no notes of an earlier row. A code that
  // JustDigits() rejects counts as success with empty notes, without touching the database.
  notes = PoysnNotes();
  if (!myfunc::JustDigits(code)) return true;
  if (!db.isOpen()) {
    if (error) *error = QStringLiteral("База пояснений не открыта: ") + db.lastError().text();
    return false;
  }
  QSqlQuery q(db);
  q.setForwardOnly(true);
  // The LEFT JOIN keeps a note that has no group_main row; its infogroups is then NULL and reads
  // as an empty string.
  QString sql = QStringLiteral(
      "SELECT tnvedpoysn2.tnved, tnvedpoysn2.textpoysn, addpoysn.addpoysninfo, group_main.infogroups "
      "FROM (addpoysn INNER JOIN tnvedpoysn2 ON addpoysn.idgrp = tnvedpoysn2.idgrp) "
      "LEFT JOIN group_main ON addpoysn.Id = group_main.numall ");
  // For "0101210000" the notes of "0101" and of the full code are read; "0101" itself needs one
  // condition. The :head value is bound further down under the same length test, so the two must
  // change together.
  if (code.size() < 5)
    sql += QStringLiteral("WHERE tnvedpoysn2.tnved = :code ");
  else
    sql += QStringLiteral("WHERE tnvedpoysn2.tnved = :head OR tnvedpoysn2.tnved = :code ");
  sql += QStringLiteral("ORDER BY tnvedpoysn2.Id, addpoysn.Id, group_main.Id");
  if (!q.prepare(sql)) {
    if (error) *error = QStringLiteral("Ошибка чтения пояснений: ") + q.lastError().text();
    return false;
  }
  q.bindValue(QStringLiteral(":code"), code);
  if (code.size() >= 5) q.bindValue(QStringLiteral(":head"), code.left(4));
  if (!q.exec()) {
    if (error) *error = QStringLiteral("Ошибка чтения пояснений: ") + q.lastError().text();
    return false;
  }
  QString lastGroup;
  bool any = false;
  while (q.next()) {
    notes.texts.append(q.value(1).toString());
    // Overwritten by each row, so the ORDER BY decides which group note survives.
    lastGroup = q.value(3).toString();
    any = true;
  }
  if (any) {
    // Threes go before twos: four blanks become two here and one in the next step. The other way
    // round they would stay two.
    lastGroup.replace(QStringLiteral("   "), QStringLiteral(" "));
    lastGroup.replace(QStringLiteral("  "), QStringLiteral(" "));
    notes.groupNote = lastGroup;
  }
  return true;
}

QString temporaryRateSentence(const TnvedRow& row, const QDate& today) {
  if (row.stavka_work.isEmpty()) return QString();
  const bool current = temporaryRateCurrent(row.stavka_work, row.date_begin, row.date_end, today);
  // Outside the period the roles swap: the ordinary rate is named as the one in force and the
  // temporary one as not in force.
  const QString& now = current ? row.stavka_work : row.stavka;
  const QString& other = current ? row.stavka : row.stavka_work;
  return QStringLiteral("Ставка имеет временные значения. Дата от: ") + row.date_begin + QStringLiteral(" до: ") +
         row.date_end + QStringLiteral(" Действующая: ") + now + QStringLiteral(" Не действующая:") + other;
}

QVector<DetailPiece> detailPieces(const TnvedRow& row, const QDate& today, const PoysnNotes* notes) {
  const QColor black(0, 0, 0);
  QVector<DetailPiece> out;
  // An empty text is added too and becomes an empty paragraph; only the explanatory notes and the
  // optional parts are tested for content first.
  auto add = [&out](const QString& text, const QColor& colour) { out.append({normalizeBreaks(text), colour}); };
  add(row.infogroups, QColor(0, 128, 0));
  // Headings and text lines carry no full description: their own text stands for it.
  add(row.infotextall.trimmed().isEmpty() ? row.infotnved : row.infotextall, black);
  const QString temporary = temporaryRateSentence(row, today);
  if (!temporary.isEmpty()) add(temporary, black);
  if (!row.notes.trimmed().isEmpty()) {
    add(QStringLiteral("Примечание:"), black);
    add(row.notes, black);
  }
  // Null leaves the section out, whereas notes that were read but are empty still give its
  // heading.
  if (notes) {
    add(QStringLiteral("----------------------- Пояснения ------------------------------------"), black);
    QStringList appended = notes->texts;
    appended.append(notes->groupNote);
    for (const QString& t : appended) {
      const QString n = normalizeBreaks(t);
      if (!n.trimmed().isEmpty()) out.append({n, black});
    }
  }
  add(QStringLiteral("------------------- Описание Раздел ----------------------------------"), black);
  add(row.inforazdel, QColor(0, 0, 255));
  add(QStringLiteral("------------------- Описание группы ----------------------------------"), black);
  add(row.textgroups, black);
  add(QStringLiteral("----------------------------------------------------------------------"), black);
  return out;
}

QVector<QPair<int, int>> codeRuns(const QString& text) {
  QVector<QPair<int, int>> runs;
  auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
  const int n = int(text.size());
  int i = 0;
  while (i < n) {
    if (!isDigit(text[i])) {
      ++i;
      continue;
    }
    // In "из 0101 21 " the run starts at 3 and its last digit is at 9, which gives (3, 7). Blanks
    // join digits, so "10 20" counts four digits and is a run, while "100" is too short.
    const int start = i;
    int digits = 0, lastDigit = i;
    while (i < n && (isDigit(text[i]) || text[i] == u' ')) {
      if (isDigit(text[i])) {
        ++digits;
        lastDigit = i;
      }
      ++i;
    }
    if (digits > 3) runs.append({start, lastDigit - start + 1});
  }
  return runs;
}

void RichColorCode(QTextEdit* edit) {
  if (!edit) return;
  QTextDocument* doc = edit->document();
  // The plain text puts one "\n" between paragraphs, as the document counts positions.
  const QString text = doc->toPlainText();
  QTextCharFormat red;
  red.setForeground(QColor(255, 0, 0));
  QTextCursor c(doc);
  for (const auto& run : codeRuns(text)) {
    c.setPosition(run.first);
    c.setPosition(run.first + run.second, QTextCursor::KeepAnchor);
    // Merging sets the foreground alone and keeps the other character properties.
    c.mergeCharFormat(red);
  }
}

void showDetails(QTextEdit* edit, const QVector<DetailPiece>& pieces) {
  if (!edit) return;
  edit->setUpdatesEnabled(false);
  edit->clear();
  QTextCursor c(edit->document());
  bool first = true;
  for (const DetailPiece& p : pieces) {
    // A cleared document already has one block, so a break before the first piece would leave an
    // empty paragraph on top.
    if (!first) c.insertBlock();
    first = false;
    QTextCharFormat f;
    f.setForeground(p.colour);
    c.insertText(p.text, f);
  }
  // Runs after the last insertion, since it takes its positions from the text of the whole
  // document.
  RichColorCode(edit);
  edit->moveCursor(QTextCursor::Start);
  edit->verticalScrollBar()->setValue(0);
  edit->setUpdatesEnabled(true);
}

}  // namespace tv
