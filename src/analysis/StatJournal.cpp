#include "analysis/StatJournal.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>

#include "app/Db.h"
#include "common/Seams.h"

namespace tv::stat {

// One row of the journal or the favourites: the search parameters, the time of the
// search from the clock, the period as ISO dates. A failure is returned, not shown.
bool insertSearchRow(const QString& table, const tv::stat::SearchParams& p, QString* statement,
                     QString* error) {
  const QString sql =
      QStringLiteral(
          "INSERT INTO %1 (DateFind, CodTnved, NumDek, InfoTnved, Country, Brend, Factory, Impoter, "
          "BaseFind, StopNum, AllPeriod, StopPost, DateOt, DateDo) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
          .arg(table);
  if (statement) *statement = sql;
  QSqlQuery q(tv::Db::connection(tv::DbFile::Sett));
  auto iso = [](const QString& d) {
    return QDate::fromString(d, QStringLiteral("dd.MM.yyyy")).toString(QStringLiteral("yyyy-MM-dd"));
  };
  bool ok = q.prepare(sql);
  if (ok) {
    for (const QString& v :
         {tv::Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), p.text_analiz_sql,
          p.text_analiz_sql_dekl, p.text_analiz_sql_info, p.text_analiz_contry, p.text_analiz_brend,
          p.text_analiz_fact, p.text_analiz_importer, p.text_analiz_base, p.text_analiz_top,
          p.text_analiz_allperiod, QString(), iso(p.text_analiz_dateot), iso(p.text_analiz_datedo)})
      q.addBindValue(v);
    ok = q.exec();
  }
  if (!ok && error) *error = q.lastError().text();
  return ok;
}

}  // namespace tv::stat
