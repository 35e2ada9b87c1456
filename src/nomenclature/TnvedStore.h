#pragma once
// The nomenclature lines held in memory for the tree browser and its search: every
// codstnved row with its group and section texts, in ascending Id (document order),
// with the tree links between them.
//
// A row is a root when its parentid equals its own Id, is empty, or names no row; so
// group rows, headings whose group row is missing and orphans all show at the top
// level, and no walk over the links can loop (every walk keeps a visited set).
#include <QDate>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tv {

struct TnvedRow {
  qint64 id = 0;
  QString parentid;  // as stored ("" when NULL)
  QString codtnved;
  QString infotnved;
  QString infotextall;
  QString notes;
  QString stavka;
  QString edizm;
  QString date_begin;
  QString date_end;
  QString stavka_work;
  QString nds;
  QString notinn;
  QString infogroups;  // of the row's group
  QString namegroups;
  QString textgroups;
  QString inforazdel;  // of the group's section

  // derived when the store is built
  QString code;        // the code in display form ("0101 21 000 0"), "" for a text line
  QString rate;        // the current rate on the day the store was built
  QString folded;      // infotnved lower-cased with "ё" as "е", for the word search
  bool root = false;
  bool expandable = false;  // notinn = 1, or the row has children
  int parent = -1;          // index of the parent row, -1 at a root
  QVector<int> children;    // indexes of the child rows, in Id order
};

class TnvedStore {
 public:
  // Builds the links and derived fields; the rows are sorted by Id first.
  void assign(QVector<TnvedRow> rows, const QDate& today);
  // The current rates for another day (a program left running over midnight).
  void setDay(const QDate& today);
  QDate day() const { return day_; }

  const QVector<TnvedRow>& rows() const { return rows_; }
  int size() const { return int(rows_.size()); }
  bool isEmpty() const { return rows_.isEmpty(); }
  int indexOf(qint64 id) const { return index_.value(id, -1); }
  const TnvedRow* byId(qint64 id) const {
    const int i = indexOf(id);
    return i < 0 ? nullptr : &rows_[i];
  }

  // The ancestors of a row, root first, then the row itself (indexes).
  QVector<int> pathTo(int index) const;
  // The row and every row below it (indexes).
  QVector<int> subtree(int index) const;
  // The rows that show when `expanded` (row Ids) are open: the roots, and the children
  // of every open row that shows itself; in Id order.
  QVector<int> visibleRows(const QSet<qint64>& expanded) const;

 private:
  QVector<TnvedRow> rows_;
  QHash<qint64, int> index_;
  QDate day_;
};

// Reads every codstnved row with its group's and section's texts. False with a Russian
// `error` when the database cannot be read.
bool loadTnvedRows(QSqlDatabase db, QVector<TnvedRow>& rows, QString* error);

// ---- search over the rows -------------------------------------------------------------

// The 42 words a description search leaves out.
const QStringList& predlog();

struct TnvedQuery {
  bool description = false;  // a word search; false: a code-prefix search
  QString code;              // the code search's digits (the text without blanks)
  QStringList text_word;     // element 0: the whole text when it is one word; then the kept words
  QStringList stems;         // the stems every hit's description contains (no empty ones)
};

// Reads a search text (lower-cased and trimmed by the caller). More than one character
// that is not made of digits and blanks only is a description search.
TnvedQuery parseTnvedQuery(const QString& text_fnd);

// The hits of a query, as row indexes in Id order. A description search whose words
// were all left out (stop words only) finds nothing.
QVector<int> findTnved(const TnvedStore& store, const TnvedQuery& query);

}  // namespace tv
