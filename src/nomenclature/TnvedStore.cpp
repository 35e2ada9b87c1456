/*
 * Keeps the nomenclature lines as an array sorted by Id, with the tree expressed as indexes into
 * that array. loadTnvedRows() fills only the stored columns; assign() then derives the code, the
 * rate, the search text and the parent and child links, which the tree walks and the description
 * search depend on. parseTnvedQuery() turns typed text into a code or a set of stems, and
 * findTnved() matches these against the rows. Index lists meant for display or stepping come out
 * ascending, which is Id order.
 */
#include "nomenclature/TnvedStore.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

#include "common/myfunc.h"
#include "nomenclature/RateTable.h"

namespace tv {

namespace {

// The stems of a query get the same "ё" to "е" replacement, so either spelling finds the other;
// changing one side alone would lose hits.
QString foldForSearch(const QString& text) {
  QString t = text.toLower();
  t.replace(u'ё', u'е');
  return t;
}

}  // namespace

void TnvedStore::assign(QVector<TnvedRow> rows, const QDate& today) {
  // Sorting comes first because every link below is a position in this order. Being stable, it
  // keeps rows with equal Ids in the order they arrived.
  std::stable_sort(rows.begin(), rows.end(), [](const TnvedRow& a, const TnvedRow& b) { return a.id < b.id; });
  rows_ = std::move(rows);
  day_ = today;
  // Filled completely before the links are made, as a parent may stand after its child.
  index_.clear();
  index_.reserve(rows_.size());
  for (int i = 0; i < int(rows_.size()); ++i) index_.insert(rows_[i].id, i);  // a repeated Id: the last wins
  for (int i = 0; i < int(rows_.size()); ++i) {
    TnvedRow& r = rows_[i];
    r.code = myfunc::FormatTnv(r.codtnved.trimmed()).trimmed();
    r.rate = currentRate(r.stavka, r.stavka_work, r.date_begin, r.date_end, today);
    r.folded = foldForSearch(r.infotnved);
    r.children.clear();
    bool ok = false;
    // A blank or unreadable parentid, or one naming the row itself, makes the row a root.
    const qint64 pid = r.parentid.trimmed().toLongLong(&ok);
    const int p = ok && pid != r.id ? indexOf(pid) : -1;
    r.parent = p == i ? -1 : p;
    r.root = r.parent < 0;
  }
  // Needs its own pass: the loop above clears each row's children, so a child added there to a
  // parent further on would be lost. Ascending order also leaves the children in Id order.
  for (int i = 0; i < int(rows_.size()); ++i)
    if (rows_[i].parent >= 0) rows_[rows_[i].parent].children.append(i);
  // A notinn of "1" makes a row expandable even when no child was loaded.
  for (TnvedRow& r : rows_) r.expandable = r.notinn.trimmed() == QStringLiteral("1") || !r.children.isEmpty();
}

void TnvedStore::setDay(const QDate& today) {
  if (today == day_) return;
  day_ = today;
  for (TnvedRow& r : rows_) r.rate = currentRate(r.stavka, r.stavka_work, r.date_begin, r.date_end, today);
}

QVector<int> TnvedStore::pathTo(int index) const {
  QVector<int> path;
  if (index < 0 || index >= size()) return path;
  // Ends the climb when parentid values form a circle: two rows naming each other are both listed
  // once.
  QSet<int> seen;
  for (int i = index; i >= 0 && !seen.contains(i); i = rows_[i].parent) {
    seen.insert(i);
    path.append(i);
  }
  std::reverse(path.begin(), path.end());
  return path;
}

QVector<int> TnvedStore::subtree(int index) const {
  QVector<int> out;
  if (index < 0 || index >= size()) return out;
  QSet<int> seen{index};
  QVector<int> todo{index};
  while (!todo.isEmpty()) {
    // Taking from the end makes the output order differ from Id order; the row itself comes first.
    const int i = todo.takeLast();
    out.append(i);
    for (int c : rows_[i].children)
      if (!seen.contains(c)) {
        seen.insert(c);
        todo.append(c);
      }
  }
  return out;
}

QVector<int> TnvedStore::visibleRows(const QSet<qint64>& expanded) const {
  QVector<char> shown(rows_.size(), 0);
  QVector<int> todo;
  for (int i = 0; i < size(); ++i)
    if (rows_[i].root) {
      shown[i] = 1;
      todo.append(i);
    }
  while (!todo.isEmpty()) {
    const int i = todo.takeLast();
    // A closed row stops the walk, so an open row below it stays hidden. If 0 is a root with
    // children 1 and 2, and 3 is under 1, then opening only 1 shows just 0; opening 0 and 1 shows
    // all four.
    if (!expanded.contains(rows_[i].id)) continue;
    for (int c : rows_[i].children)
      if (!shown[c]) {
        shown[c] = 1;
        todo.append(c);
      }
  }
  // Collected from the flags rather than during the walk, to get the ascending order that
  // gridRowOf() searches by halves.
  QVector<int> out;
  for (int i = 0; i < size(); ++i)
    if (shown[i]) out.append(i);
  return out;
}

bool loadTnvedRows(QSqlDatabase db, QVector<TnvedRow>& rows, QString* error) {
  if (!db.isOpen()) {
    if (error) *error = QStringLiteral("База ТН ВЭД не открыта: ") + db.lastError().text();
    return false;
  }
  QSqlQuery q(db);
  q.setForwardOnly(true);
  // The LEFT JOINs keep lines without a group or section, whose texts are then empty. The column
  // numbers below follow this list.
  const QString sql = QStringLiteral(
      "SELECT c.Id, c.parentid, c.codtnved, c.infotnved, c.infotextall, c.notes, c.stavka, c.edizm, "
      "c.date_begin, c.date_end, c.stavka_work, c.nds, c.notinn, g.infogroups, g.namegroups, g.textgroups, "
      "r.inforazdel FROM codstnved c LEFT JOIN tnvedgroups g ON g.Id = c.IdGroup "
      "LEFT JOIN tnvedrazdel r ON r.Id = g.IdRazdel ORDER BY c.Id");
  if (!q.exec(sql)) {
    if (error) *error = QStringLiteral("Ошибка чтения ТН ВЭД: ") + q.lastError().text();
    return false;
  }
  QVector<TnvedRow> out;
  while (q.next()) {
    TnvedRow r;
    r.id = q.value(0).toLongLong();
    auto s = [&q](int i) { return q.value(i).toString(); };
    r.parentid = s(1);
    r.codtnved = s(2);
    r.infotnved = s(3);
    r.infotextall = s(4);
    r.notes = s(5);
    r.stavka = s(6);
    r.edizm = s(7);
    r.date_begin = s(8);
    r.date_end = s(9);
    r.stavka_work = s(10);
    r.nds = s(11);
    r.notinn = s(12);
    r.infogroups = s(13);
    r.namegroups = s(14);
    r.textgroups = s(15);
    r.inforazdel = s(16);
    out.append(std::move(r));
  }
  // next() returns false both at the end and on an error, so only this check tells a partial read
  // apart; `rows` is still untouched here.
  if (q.lastError().isValid()) {
    if (error) *error = QStringLiteral("Ошибка чтения ТН ВЭД: ") + q.lastError().text();
    return false;
  }
  rows = std::move(out);
  return true;
}

const QStringList& predlog() {
  // Entry 29 is "п" followed by a Latin "o", as the program has always had it: the
  // Cyrillic "по" a user types is therefore searched like any other word.
  static const QStringList words{
      QStringLiteral("и"),     QStringLiteral("без"),    QStringLiteral("близ"),   QStringLiteral("в"),
      QStringLiteral("во"),    QStringLiteral("вместо"), QStringLiteral("вне"),    QStringLiteral("для"),
      QStringLiteral("до"),    QStringLiteral("за"),     QStringLiteral("из"),     QStringLiteral("из-за"),
      QStringLiteral("из-под"), QStringLiteral("к"),     QStringLiteral("ко"),     QStringLiteral("кроме"),
      QStringLiteral("между"), QStringLiteral("меж"),    QStringLiteral("на"),     QStringLiteral("над"),
      QStringLiteral("о"),     QStringLiteral("об"),     QStringLiteral("обо"),    QStringLiteral("от"),
      QStringLiteral("ото"),   QStringLiteral("перед"),  QStringLiteral("передо"), QStringLiteral("пред"),
      QStringLiteral("предо"), QStringLiteral("п") + QChar(u'o'), QStringLiteral("под"), QStringLiteral("подо"),
      QStringLiteral("при"),   QStringLiteral("про"),    QStringLiteral("ради"),   QStringLiteral("с"),
      QStringLiteral("со"),    QStringLiteral("сквозь"), QStringLiteral("среди"),  QStringLiteral("у"),
      QStringLiteral("через"), QStringLiteral("чрез"),
  };
  return words;
}

TnvedQuery parseTnvedQuery(const QString& text_fnd) {
  TnvedQuery q;
  q.text_word = QStringList{QString()};
  QString bare = text_fnd;
  bare.remove(u' ');
  // "0101 21" is a code search for "010121". A single character is one too, even a letter.
  q.description = text_fnd.size() > 1 && !myfunc::JustDigits(bare);
  if (!q.description) {
    q.code = bare;
    return q;
  }
  // Entry 0 holds the whole text only when it is one word: "лошади" gives {"лошади", "лошади"},
  // while "лошади для убоя" gives {"", "лошади", "убоя"}.
  if (!text_fnd.contains(u' ')) q.text_word[0] = text_fnd;
  const QStringList& stop = predlog();
  bool kept = false;
  for (const QString& piece : text_fnd.split(u' ')) {
    if (stop.contains(piece)) continue;
    q.text_word.append(piece);
    // For "для" alone nothing is kept, and the return below stops entry 0 from becoming a stem.
    if (!piece.isEmpty()) kept = true;
  }
  // Only the kept words make conditions; an empty piece (two blanks in a row) adds none.
  if (!kept) return q;
  for (const QString& w : q.text_word) {
    if (w.isEmpty()) continue;
    QString stem = myfunc::WordStem(w);
    stem.replace(u'ё', u'е');
    // Drops the repeat that a one-word search has in text_word.
    if (!stem.isEmpty() && !q.stems.contains(stem)) q.stems.append(stem);
  }
  return q;
}

QVector<int> findTnved(const TnvedStore& store, const TnvedQuery& query) {
  QVector<int> hits;
  const QVector<TnvedRow>& rows = store.rows();
  if (query.description) {
    // Without stems `all` would stay true and every row would be a hit.
    if (query.stems.isEmpty()) return hits;
    for (int i = 0; i < int(rows.size()); ++i) {
      bool all = true;
      for (const QString& s : query.stems)
        if (!rows[i].folded.contains(s)) {
          all = false;
          break;
        }
      if (all) hits.append(i);
    }
    return hits;
  }
  // Every string starts with an empty one, so this too would match all rows.
  if (query.code.isEmpty()) return hits;
  for (int i = 0; i < int(rows.size()); ++i)
    if (rows[i].codtnved.trimmed().startsWith(query.code)) hits.append(i);
  return hits;
}

}  // namespace tv
