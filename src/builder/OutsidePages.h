#pragma once
// The nomenclature from two outside sites: the commission's tariff page (sections and
// groups, each group's linked file kept in the NetLoad folder) and a nomenclature site
// with a list page of groups and a page of codes per group. Every item goes through the
// find-or-insert writers. Widget-free: what the windows show arrives through callbacks.
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

#include "builder/NomenRecords.h"

namespace tv::build {

struct PagesReport {
  std::function<void(const QString&)> status;  // the main window's status line
  std::function<void(const QString&)> memo2;   // a line of the main window's hidden memo
  // Progress bars: which (1 the status bar's first, 2 its second, 0 the log window's),
  // value and maximum; a maximum below 0 hides the bar.
  std::function<void(int bar, qint64 value, qint64 maximum)> progress;
  std::function<bool()> stopRequested;
  std::function<void(const QString&)> log;  // details (skipped links)
};

struct PagesOutcome {
  bool ok = true;  // false: the run ended on `error` (a database error, a group file)
  QString error;
};

// The commission's tariff page and its path on its host.
inline const QString kTariffPagePath = QStringLiteral("/ru/act/trade/catr/ett/Pages/");
// The nomenclature site's list page.
inline const QString kListPagePath = QStringLiteral("/tnvd");

// LoadNetTnvd: the tariff page of `base` read by ParsWeb; group files are kept in
// `netLoad` (made when missing) and fetched only when no file of their name lies there.
PagesOutcome loadNetTnvd(const QString& base, QSqlDatabase db, const QString& netLoad,
                         const PagesReport& report);
// ParsWeb over lines already fetched from `pageUrl` (nothing happens when there are none).
PagesOutcome ParsWeb(const QStringList& lRes, const QString& pageUrl, QSqlDatabase db, const QString& netLoad,
                     const PagesReport& report);

// LoadAndPars2: the codes of the group page `url_find2`, written with `records` through
// the hand-over `h` in one transaction of their own.
PagesOutcome LoadAndPars2(const QString& url_find2, NomenRecords& records, HandOver& h, QSqlDatabase db,
                          const PagesReport& report);

// LoadAndPars: the list page of `base` with LoadAndPars2 for each group's page.
PagesOutcome loadAndPars(const QString& base, QSqlDatabase db, const PagesReport& report);

}  // namespace tv::build
