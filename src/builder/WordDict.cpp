/*
 * Loads a dictionary in two steps: parseDictionary turns the lines into rows in memory, or into an
 * error and no rows, and storeDictionary inserts them in one transaction. Group links depend on
 * order: each form takes the id of the head stored last before it, so the rows must reach storage
 * in the order they were parsed.
 */
#include "builder/WordDict.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "builder/BuilderRun.h"
#include "builder/Reading.h"

namespace tv::build {

namespace {

struct Code {
  const char* marker;
  int code;
};

const Code kKinds[] = {{"сущ", 14},  {"прл", 13}, {"гл", 12},  {"дееп", 11}, {"част", 10},
                       {"прч", 9},   {"ввод", 8}, {"числ", 7}, {"нар", 6},   {"предик", 5},
                       {"предл", 4}, {"мест", 3}, {"межд", 2}, {"союз", 1}};
const Code kGenders[] = {{"общ ", 1}, {"ср ", 2}, {"муж ", 3}, {"жен ", 4}};
const Code kCases[] = {{"тв ", 1}, {"им ", 2}, {"род ", 3}, {"вин ", 4}, {"дат ", 5}, {"пр ", 6}};

// The whole table is searched without stopping, so the last matching entry of the table wins,
// wherever it stands in the text: a description with both "муж " and "жен " gives 4.
template <size_t N>
std::optional<int> lastMarker(const QString& description, const Code (&table)[N]) {
  std::optional<int> code;
  for (const Code& c : table)
    if (description.contains(QString::fromUtf8(c.marker))) code = c.code;
  return code;
}

// The first character is skipped and the word up to the next space must equal a marker: " сущ муж
// им " gives 14. Without a space after the word there is no code.
std::optional<int> kindOf(const QString& description) {
  const qsizetype space = description.indexOf(u' ', 1);
  if (description.size() < 2 || space < 0) return std::nullopt;
  const QString kind = description.mid(1, space - 1);
  for (const Code& c : kKinds)
    if (kind == QString::fromUtf8(c.marker)) return c.code;
  return std::nullopt;
}

QVariant optional(const std::optional<int>& v) {
  // A typed null makes the column NULL, which keeps "not found" apart from any code.
  return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::Int));
}

}  // namespace

DictParse parseDictionary(const QStringList& lines) {
  DictParse out;
  bool nextIsHead = false, seenHead = false;
  out.rows.reserve(lines.size());
  for (int i = 0; i < lines.size(); ++i) {
    const QString& line = lines[i];
    // An empty or one-character line ends a group: the next longer line becomes a head even if it
    // starts with a space.
    if (line.size() < 2) {
      nextIsHead = true;
      continue;
    }
    // Two-character lines are skipped without clearing nextIsHead, so a pending group start
    // survives them.
    if (line.size() == 2) continue;
    const bool form = line.startsWith(u' ');
    const bool head = !form || nextIsHead;
    nextIsHead = false;
    const qsizetype bar1 = line.indexOf(u'|');
    const qsizetype bar2 = bar1 < 0 ? -1 : line.indexOf(u'|', bar1 + 1);
    QString word = bar1 < 0 ? line : line.left(bar1);
    const QString description = bar1 < 0 ? QString() : line.mid(bar1 + 1, bar2 < 0 ? -1 : bar2 - bar1 - 1);
    const QString number = bar2 < 0 ? QString() : line.mid(bar2 + 1);
    // With the word cleared, a form is skipped below, while a head goes on to the number check and
    // fails the whole parse.
    if (bar1 < 0) word.clear();  // a line without a separator has no fields
    qsizetype lead = 0;
    while (lead < word.size() && word[lead] == u' ') ++lead;
    word = word.mid(lead);
    // An indented line loses the character before the bar: " кота* | ..." becomes "кота* ", then
    // "кота*", and finally "кота" once the asterisk is removed. The test is on the indent, so an
    // indented head is cut as well.
    if (form && !word.isEmpty()) word.chop(1);
    word.remove(u'*');
    word = trimText(word);
    if (!head && word.isEmpty()) continue;  // a form without a word

    const QString count = trimText(number);
    bool ok = false;
    const qint64 cnt = count.toLongLong(&ok);
    // One bad number discards the rows gathered so far, so a caller never gets part of a
    // dictionary. The line number in the message counts from 1.
    if (!ok) {
      out.rows.clear();
      out.error = QStringLiteral("Ошибка в строке ") + QString::number(i + 1) + QStringLiteral(": ") +
                  (count.isEmpty()
                       ? QStringLiteral("нет числа в третьем поле")
                       : QStringLiteral("третье поле «") + count + QStringLiteral("» не является числом"));
      return out;
    }
    DictRow r;
    r.wrds = word;
    r.txt = trimText(description);
    r.lengthword = int(word.size());
    r.cnt = cnt;
    r.line = i;
    r.head = head;
    r.beforeHead = !head && !seenHead;
    if (!description.isEmpty()) {
      // The codes are read from the untrimmed description: kindOf counts on the leading character,
      // and a gender or case marker at the end needs its trailing space.
      r.typeword = kindOf(description);
      r.rodword = lastMarker(description, kGenders);
      r.padegword = lastMarker(description, kCases);
    }
    if (head) seenHead = true;
    out.rows.append(std::move(r));
  }
  return out;
}

bool storeDictionary(QSqlDatabase db, const QVector<DictRow>& rows, QString* error, RunState* run,
                     qint64 lastLine) {
  TimeLeft left(false);
  QElapsedTimer timer;
  if (run) run->progressMax(qMax<qint64>(0, lastLine));
  if (!db.transaction()) {
    if (error) *error = db.lastError().text();
    return false;
  }
  QSqlQuery insert(db), link(db);
  insert.prepare(
      QStringLiteral("INSERT INTO words_add (wrds, typeword, rodword, padegword, lengthword, idwords, cnt, "
                     "txt) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
  link.prepare(QStringLiteral("UPDATE words_add SET idwords = ? WHERE id = ?"));
  // Null until the first head is stored, then the id of the latest head.
  QVariant headId{QMetaType(QMetaType::LongLong)};  // braces: not a function declaration
  for (const DictRow& r : rows) {
    if (run && run->stopping()) {
      db.rollback();
      if (error) *error = QStringLiteral("Загрузка словаря прервана.");
      return false;
    }
    timer.start();
    insert.bindValue(0, r.wrds);
    insert.bindValue(1, optional(r.typeword));
    insert.bindValue(2, optional(r.rodword));
    insert.bindValue(3, optional(r.padegword));
    insert.bindValue(4, r.lengthword);
    // A head cannot know its own id before the insert, so it goes in with 0 and the update below
    // replaces that with the new id.
    insert.bindValue(
        5, r.head ? QVariant(0) : (r.beforeHead ? QVariant(QMetaType(QMetaType::LongLong)) : headId));
    insert.bindValue(6, r.cnt);
    insert.bindValue(7, r.txt);
    bool ok = insert.exec();
    if (ok && r.head) {
      headId = insert.lastInsertId();
      link.bindValue(0, headId);
      link.bindValue(1, headId);
      ok = link.exec();
    }
    if (!ok) {
      // For a head either statement may have failed; an insert without error text means it was the
      // update. The text is read before the rollback.
      if (error) *error = (r.head && insert.lastError().text().isEmpty() ? link : insert).lastError().text();
      db.rollback();
      return false;
    }
    if (run) {
      run->progressPos(r.line);
      const QString eta = left.next(timer.nsecsElapsed(), lastLine, r.line);
      if (!eta.isEmpty()) run->status(eta);
    }
  }
  if (!db.commit()) {
    if (error) *error = db.lastError().text();
    // A failed commit can leave the transaction open, so it is ended here.
    db.rollback();
    return false;
  }
  return true;
}

}  // namespace tv::build
