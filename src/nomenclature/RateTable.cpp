#include "nomenclature/RateTable.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <optional>

#include "common/myfunc.h"

namespace tv {

QDate parseRateDate(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return QDate();
  // The date part only: a time after a blank or a "T" is ignored.
  qsizetype cut = t.indexOf(u' ');
  const qsizetype tee = t.indexOf(u'T');
  if (tee > 0 && (cut < 0 || tee < cut)) cut = tee;
  const QString d = cut > 0 ? t.left(cut) : t;
  static const char* const formats[] = {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd", "yyyy-M-d"};
  for (const char* f : formats) {
    const QDate date = QDate::fromString(d, QString::fromLatin1(f));
    if (date.isValid()) return date;
  }
  return QDate();
}

bool temporaryRateCurrent(const QString& stavkaWork, const QString& dateBegin, const QString& dateEnd,
                          const QDate& today) {
  if (stavkaWork.trimmed().isEmpty()) return false;
  const QDate begin = parseRateDate(dateBegin);
  const QDate end = parseRateDate(dateEnd);
  if (!begin.isValid() || !end.isValid() || !today.isValid()) return false;
  return begin <= today && today <= end;
}

QString currentRate(const QString& stavka, const QString& stavkaWork, const QString& dateBegin,
                    const QString& dateEnd, const QDate& today) {
  return temporaryRateCurrent(stavkaWork, dateBegin, dateEnd, today) ? stavkaWork : stavka;
}

namespace {

QString text(const QSqlQuery& q, int i) { return q.value(i).toString(); }

// The current rate of a row, with each date text read once per load: the periods of the
// temporary rates repeat over many rows.
class RateRule {
 public:
  explicit RateRule(const QDate& today) : today_(today) {}
  QString current(const QString& stavka, const QString& stavkaWork, const QString& dateBegin,
                  const QString& dateEnd) {
    // as temporaryRateCurrent()
    if (stavkaWork.trimmed().isEmpty()) return stavka;
    const QDate begin = date(dateBegin);
    const QDate end = date(dateEnd);
    if (!begin.isValid() || !end.isValid() || !today_.isValid()) return stavka;
    return begin <= today_ && today_ <= end ? stavkaWork : stavka;
  }

 private:
  QDate date(const QString& text) {
    auto it = dates_.constFind(text);
    if (it == dates_.constEnd()) it = dates_.insert(text, parseRateDate(text));
    return *it;
  }
  QDate today_;
  QHash<QString, QDate> dates_;
};

constexpr const char* kRowsSql =
    "SELECT codtnved, stavka, infotnved, date_begin, date_end, stavka_work, nds FROM codstnved ORDER BY Id";

// A column as the Qt driver gives it through QVariant::toString(): texts as they are,
// integers and reals in Qt's number form, NULL as a null string.
QString columnText(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
      return QString();
    case SQLITE_INTEGER:
      return QString::number(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT:
      return QVariant(sqlite3_column_double(st, i)).toString();
    case SQLITE_BLOB:
      return QString::fromUtf8(static_cast<const char*>(sqlite3_column_blob(st, i)),
                               sqlite3_column_bytes(st, i));
    default: {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      return QString::fromUtf8(t, sqlite3_column_bytes(st, i));
    }
  }
}

// The rows read through a read-only connection of its own, straight from SQLite's UTF-8:
// the table has tens of thousands of rows, and the driver's per-value variants cost more
// than the reading. Nothing when the file cannot be opened that way (the caller then
// reads through the driver); an error text when it was opened and the read failed.
std::optional<QString> readRowsDirect(const QString& file, const QDate& today, RateTable& fresh) {
  if (file.isEmpty() || file == QLatin1String(":memory:") || !QFileInfo(file).isFile()) return std::nullopt;
  sqlite3* db = nullptr;
  const QByteArray name = QFile::encodeName(file);
  // Used by this thread alone: no locking on every column call.
  if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return std::nullopt;
  }
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, kRowsSql, -1, &st, nullptr) != SQLITE_OK) {
    const QString error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_close(db);
    return error;
  }
  RateRule rule(today);
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    fresh.kod_tnved.append(columnText(st, 0));
    fresh.stavka_tnved.append(
        rule.current(columnText(st, 1), columnText(st, 5), columnText(st, 3), columnText(st, 4)));
    fresh.info_tnved.append(columnText(st, 2));
    fresh.nds_tnved.append(columnText(st, 6));
  }
  QString error;
  if (rc != SQLITE_DONE) error = QString::fromUtf8(sqlite3_errmsg(db));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return error;
}

// InfoBase.DateUp as the user reads a date: "dd.mm.yyyy" when it is one, else as stored.
QString editionDate(const QString& stored) {
  const QDate d = parseRateDate(stored);
  return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : stored;
}

}  // namespace

bool loadRateTable(QSqlDatabase db, const QDate& today, RateTable& table, QString* dateup, QString* dateupInfo,
                   QString* error) {
  auto fail = [error](const QString& what, const QSqlError& e) {
    if (error) *error = what + QStringLiteral(": ") + e.text();
    return false;
  };
  if (!db.isOpen()) {
    if (error) *error = QStringLiteral("База ТН ВЭД не открыта: ") + db.lastError().text();
    return false;
  }
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.exec(QStringLiteral("SELECT DateUp, Info FROM InfoBase ORDER BY DateUp DESC LIMIT 1")))
    return fail(QStringLiteral("Ошибка чтения редакции ТН ВЭД"), q.lastError());
  if (q.next()) {
    if (dateup) *dateup = editionDate(text(q, 0));
    if (dateupInfo) *dateupInfo = text(q, 1);
  }
  q.finish();

  RateTable fresh;
  if (const std::optional<QString> direct = readRowsDirect(db.databaseName(), today, fresh)) {
    if (!direct->isEmpty()) {
      if (error) *error = QStringLiteral("Ошибка чтения кодов ТН ВЭД: ") + *direct;
      return false;
    }
  } else {
    if (!q.exec(QString::fromLatin1(kRowsSql)))
      return fail(QStringLiteral("Ошибка чтения кодов ТН ВЭД"), q.lastError());
    RateRule rule(today);
    while (q.next()) {
      fresh.kod_tnved.append(text(q, 0));
      fresh.stavka_tnved.append(rule.current(text(q, 1), text(q, 5), text(q, 3), text(q, 4)));
      fresh.info_tnved.append(text(q, 2));
      fresh.nds_tnved.append(text(q, 6));
    }
    if (q.lastError().isValid()) return fail(QStringLiteral("Ошибка чтения кодов ТН ВЭД"), q.lastError());
  }
  fresh.loaded = !fresh.kod_tnved.isEmpty();
  fresh.index();  // made here, on the loader's thread, not by the first reader
  table = std::move(fresh);
  return true;
}

QString FindReadKod(const RateTable& table, const QString& code) {
  if (code.isEmpty()) return QStringLiteral("отсутствует код");
  QString result = QStringLiteral("пошлина не найдена");
  QString bare = code;
  bare.remove(u' ');
  // Nothing but blanks is no code at all (the number reader would make "0" of it).
  if (bare.isEmpty()) return result;
  QString digits = myfunc::ClearDigitalsCurr(bare);
  const qsizetype comma = digits.indexOf(u',');
  if (comma >= 0) digits.truncate(comma);
  if (digits.isEmpty() || !table.loaded) return result;
  const qsizetype n = qMin(table.kod_tnved.size(), table.stavka_tnved.size());
  if (n == table.kod_tnved.size()) {
    const int last = table.lastWithPrefix(digits);
    return last >= 0 ? table.stavka_tnved[last] : result;
  }
  for (qsizetype i = 0; i < n; ++i)
    if (table.kod_tnved[i].startsWith(digits)) result = table.stavka_tnved[i];
  return result;
}

// ---- the code index ---------------------------------------------------------------------

const RateIndex& RateTable::index() const {
  const void* codes = kod_tnved.constData();
  if (index_ && index_->codes == codes && index_->size == kod_tnved.size()) return *index_;
  auto idx = std::make_shared<RateIndex>();
  idx->codes = codes;
  idx->size = kod_tnved.size();
  const int n = int(kod_tnved.size());
  idx->order.resize(std::size_t(n));
  for (int i = 0; i < n; ++i) idx->order[std::size_t(i)] = i;
  std::sort(idx->order.begin(), idx->order.end(), [this](int a, int b) {
    const int c = QtPrivate::compareStrings(kod_tnved[a], kod_tnved[b], Qt::CaseSensitive);
    return c != 0 ? c < 0 : a < b;
  });
  idx->maxTree.assign(std::size_t(2 * std::max(n, 1)), -1);
  for (int i = 0; i < n; ++i) idx->maxTree[std::size_t(n + i)] = idx->order[std::size_t(i)];
  for (int i = n - 1; i > 0; --i)
    idx->maxTree[std::size_t(i)] =
        std::max(idx->maxTree[std::size_t(2 * i)], idx->maxTree[std::size_t(2 * i + 1)]);
  index_ = std::move(idx);
  return *index_;
}

namespace {
// The range [lo, hi) of the index order whose codes begin with `prefix`.
std::pair<int, int> prefixRange(const RateTable& t, const RateIndex& idx, const QString& prefix) {
  const auto lo = std::lower_bound(idx.order.begin(), idx.order.end(), prefix,
                                   [&t](int row, const QString& p) { return t.kod_tnved[row] < p; });
  const auto hi = std::partition_point(
      lo, idx.order.end(), [&t, &prefix](int row) { return t.kod_tnved[row].startsWith(prefix); });
  return {int(lo - idx.order.begin()), int(hi - idx.order.begin())};
}
}  // namespace

int RateTable::firstEqual(const QString& code) const {
  const RateIndex& idx = index();
  const auto lo = std::lower_bound(idx.order.begin(), idx.order.end(), code,
                                   [this](int row, const QString& c) { return kod_tnved[row] < c; });
  return lo != idx.order.end() && kod_tnved[*lo] == code ? *lo : -1;
}

int RateTable::lastWithPrefix(const QString& prefix) const {
  const RateIndex& idx = index();
  auto [lo, hi] = prefixRange(*this, idx, prefix);
  const int n = int(idx.order.size());
  int best = -1;
  // the largest row number over [lo, hi) of the segment tree
  for (lo += n, hi += n; lo < hi; lo /= 2, hi /= 2) {
    if (lo & 1) best = std::max(best, idx.maxTree[std::size_t(lo++)]);
    if (hi & 1) best = std::max(best, idx.maxTree[std::size_t(--hi)]);
  }
  return best;
}

std::vector<int> RateTable::rowsWithPrefix(const QString& prefix) const {
  const RateIndex& idx = index();
  const auto [lo, hi] = prefixRange(*this, idx, prefix);
  std::vector<int> rows(idx.order.begin() + lo, idx.order.begin() + hi);
  std::sort(rows.begin(), rows.end());
  return rows;
}

RateTable& rateTable() {
  static RateTable t;
  return t;
}

QMutex& rateTableMutex() {
  static QMutex m;
  return m;
}

}  // namespace tv
