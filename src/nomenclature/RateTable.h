#pragma once
// The in-memory rate table: every line of the nomenclature (codstnved) with its current
// duty rate, description and VAT rate, in four parallel arrays, and the current-rate
// rule that every duty lookup of the program applies.
//
// The table is loaded once per run by the start-up synchronisation (on its worker
// thread) and read afterwards on the window thread; loading swaps the whole table in
// under a lock, so a reader never sees half a table.
#include <QDate>
#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace tv {

// A date of the temporary-rate period as the tables hold it: "dd.mm.yyyy" (also with a
// time after it, or one-digit day and month) or ISO "yyyy-mm-dd" (also with a time).
// An invalid QDate when the text is no date.
QDate parseRateDate(const QString& text);

// True when the temporary rate applies on `today`: it is not blank and both dates are
// readable and enclose today, the first and the last day included (the periods come from
// tariff texts that read "с ... по ..."). An unreadable date makes it not current.
bool temporaryRateCurrent(const QString& stavkaWork, const QString& dateBegin, const QString& dateEnd,
                          const QDate& today);

// The current rate of a line: stavka_work while its period runs, else stavka.
QString currentRate(const QString& stavka, const QString& stavkaWork, const QString& dateBegin,
                    const QString& dateEnd, const QDate& today);

// An index of the codes: the row numbers in code order and, over that order, the largest
// row number of every range (a segment tree). Every lookup by a whole code or a code's
// beginning is then a binary search, whatever the size of the table.
struct RateIndex {
  const void* codes = nullptr;  // the kod_tnved data it was built for
  qsizetype size = -1;
  std::vector<int> order;    // row numbers sorted by code, then by row
  std::vector<int> maxTree;  // segment tree over `order`: the largest row number
};

struct RateTable {
  QStringList kod_tnved;     // codtnved of every row
  QStringList stavka_tnved;  // the row's current rate
  QStringList info_tnved;    // infotnved
  QStringList nds_tnved;     // nds
  bool loaded = false;       // true once a load has put rows in (an empty table stays false)

  // The index of kod_tnved, built on first use and again after the codes changed (the
  // loader builds it before the table is swapped in, so readers on other threads find it
  // made).
  const RateIndex& index() const;
  // The first row (in table order) whose code equals `code`, -1 when none.
  int firstEqual(const QString& code) const;
  // The last row (in table order) whose code begins with `prefix`, -1 when none.
  int lastWithPrefix(const QString& prefix) const;
  // Every row whose code begins with `prefix`, in table order.
  std::vector<int> rowsWithPrefix(const QString& prefix) const;

 private:
  mutable std::shared_ptr<RateIndex> index_;
};

// Reads every codstnved row in ascending Id into `table` (replacing what it held) and the
// newest edition of InfoBase into `dateup`/`dateupInfo` (left as they are when InfoBase is
// empty). False with a Russian `error` when the database cannot be read; `table` is then
// left unchanged.
bool loadRateTable(QSqlDatabase db, const QDate& today, RateTable& table, QString* dateup, QString* dateupInfo,
                   QString* error);

// The rate of a code from the table: "отсутствует код" for an empty argument,
// "пошлина не найдена" when the argument holds no digits or no row matches. Blanks are
// ignored; the first run of digits is the code. A row matches when its code equals the
// code or begins with it; the last matching row in table order wins.
QString FindReadKod(const RateTable& table, const QString& code);

// The program's rate table and its lock (held by the loader while it swaps the table in
// and by FindReadKod while it reads).
RateTable& rateTable();
QMutex& rateTableMutex();

}  // namespace tv
