/*
 * Holds what the tab shows on top of one TnvedStore. Open rows and hits are kept as Ids, while the
 * visible rows are kept as store indexes that refresh() derives from the open Ids. New lines,
 * toggling and searching all end in refresh(), and code that changes idclicktnved directly has to
 * call it too. A search opens the paths to its hits, after which stepping moves only the hit
 * position and the two button flags.
 */
#include "nomenclature/TnvedBrowser.h"

#include <algorithm>

namespace tv {

bool TnvedBrowser::load(QSqlDatabase db, const QDate& today, QString* error) {
  QVector<TnvedRow> rows;
  if (!loadTnvedRows(db, rows, error)) return false;
  setRows(std::move(rows), today);
  return true;
}

void TnvedBrowser::setRows(QVector<TnvedRow> rows, const QDate& today) {
  store_.assign(std::move(rows), today);
  loaded_ = true;
  // shown_ still holds indexes into the replaced rows until this runs.
  refresh();
}

void TnvedBrowser::refresh() { shown_ = store_.visibleRows(idclicktnved); }

const TnvedRow* TnvedBrowser::shownRow(int gridRow) const {
  if (gridRow < 0 || gridRow >= int(shown_.size())) return nullptr;
  return &store_.rows()[shown_[gridRow]];
}

int TnvedBrowser::gridRowOf(qint64 id) const {
  const int index = store_.indexOf(id);
  if (index < 0) return -1;
  // shown_ is in Id order, which is the order of the store's indexes.
  const auto it = std::lower_bound(shown_.begin(), shown_.end(), index);
  // With shown_ {0, 3, 7}, index 3 gives grid row 1; index 5 lands on the 7 and gives -1.
  return it != shown_.end() && *it == index ? int(it - shown_.begin()) : -1;
}

bool TnvedBrowser::toggle(qint64 id) {
  const int index = store_.indexOf(id);
  if (index < 0 || !store_.rows()[index].expandable) return false;
  if (idclicktnved.contains(id)) {
    // Dropping the whole subtree means that reopening the row shows its direct children only.
    for (int i : store_.subtree(index)) idclicktnved.remove(store_.rows()[i].id);
  } else {
    idclicktnved.insert(id);
  }
  refresh();
  return true;
}

int TnvedBrowser::search(const QString& text) {
  text_fnd = text;
  const TnvedQuery q = parseTnvedQuery(text);
  codeSearch_ = !q.description;
  if (codeSearch_) text_fnd = q.code;
  text_word = q.text_word;
  stems = q.stems;
  find_click.clear();
  idclicktnved.clear();
  find_scroll = 0;
  for (int i : findTnved(store_, q)) {
    find_click.append(store_.rows()[i].id);
    // pathTo() includes the hit itself, so the hit's own children show as well.
    for (int p : store_.pathTo(i)) idclicktnved.insert(store_.rows()[p].id);
  }
  leftEnabled = false;
  rightEnabled = find_click.size() >= 2;
  refresh();
  return int(find_click.size());
}

bool TnvedBrowser::next() {
  if (find_click.isEmpty()) return false;
  const int last = int(find_click.size()) - 1;
  find_scroll = find_scroll < last ? find_scroll + 1 : last;
  leftEnabled = true;
  rightEnabled = find_scroll < last;
  return true;
}

bool TnvedBrowser::previous() {
  if (find_click.isEmpty()) return false;
  find_scroll = find_scroll > 0 ? find_scroll - 1 : 0;
  rightEnabled = true;
  leftEnabled = find_scroll > 0;
  return true;
}

void TnvedBrowser::clearSearch() {
  text_fnd.clear();
  text_word.clear();
  stems.clear();
  find_click.clear();
  idclicktnved.clear();
  find_scroll = 0;
  leftEnabled = rightEnabled = false;
  codeSearch_ = false;
  refresh();
}

QString TnvedBrowser::counterText() const {
  if (find_click.isEmpty()) return QStringLiteral("Найдено:0");
  // find_scroll counts from 0 and the text from 1: five hits just found read "Найдено:5[1]".
  return QStringLiteral("Найдено:%1[%2]").arg(find_click.size()).arg(find_scroll + 1);
}

}  // namespace tv
