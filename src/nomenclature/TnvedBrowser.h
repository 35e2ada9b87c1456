#pragma once
// The state of the nomenclature tab without its widgets: the lines held in memory, the
// set of open rows, the rows that show, the current search with its hits and the hit
// being looked at. The tab's handlers read their controls, call this, and show what it
// says; tests drive it directly.
#include <QDate>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

#include "nomenclature/TnvedStore.h"

namespace tv {

class TnvedBrowser : public QObject {
 public:
  explicit TnvedBrowser(QObject* parent = nullptr) : QObject(parent) {}

  // ---- the lines -------------------------------------------------------------------
  // Reads the lines from the database; on failure the lines held before stay.
  bool load(QSqlDatabase db, const QDate& today, QString* error);
  void setRows(QVector<TnvedRow> rows, const QDate& today);
  bool loaded() const { return loaded_; }
  // Forgets the lines, so the next refill reads them again (after a rebuild of the tables).
  void unload() { loaded_ = false; }
  const TnvedStore& store() const { return store_; }

  // ---- the tree --------------------------------------------------------------------
  QSet<qint64> idclicktnved;  // open rows (Ids)
  // Recomputes the rows that show (the roots and the children of the open rows).
  void refresh();
  // The current rates for the given day (recomputed only when the day changed).
  void setDay(const QDate& today) { store_.setDay(today); }
  const QVector<int>& shown() const { return shown_; }
  int shownCount() const { return int(shown_.size()); }
  const TnvedRow* shownRow(int gridRow) const;
  // The first grid row showing the line with this Id, -1 when it does not show.
  int gridRowOf(qint64 id) const;
  bool isExpanded(qint64 id) const { return idclicktnved.contains(id); }
  // Opens a closed row, or closes an open one together with every open row below it.
  // False (and nothing changes) for a row that cannot have children. Refreshes.
  bool toggle(qint64 id);

  // ---- the search ------------------------------------------------------------------
  QString text_fnd;         // the search text, lower-cased and trimmed (bare digits for a code)
  QStringList text_word;    // the search words; the tree highlights their stems
  QStringList stems;        // the stems a description search looked for
  QVector<qint64> find_click;  // the hits' Ids, in Id order
  int find_scroll = 0;         // the hit looked at, from 0
  bool leftEnabled = false, rightEnabled = false;

  // Runs a search for `text` (lower-cased and trimmed by the caller, not blank): the open
  // rows become the paths to the hits (each hit open too), find_scroll 0. Refreshes.
  // Returns the number of hits.
  int search(const QString& text);
  // Next and previous hit (only while there are hits; false otherwise).
  bool next();
  bool previous();
  // Ends the search: no hits, no words, nothing open. Refreshes.
  void clearSearch();
  // "Найдено:N[k]", or "Найдено:0" without hits.
  QString counterText() const;
  bool codeSearch() const { return codeSearch_; }

 private:
  TnvedStore store_;
  QVector<int> shown_;
  bool loaded_ = false;
  bool codeSearch_ = false;
};

}  // namespace tv
