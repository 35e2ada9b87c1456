#pragma once
// The statistics search of the tab "Анализ данных ВЭД" without a window: the request's
// fields, the reading of its scrambled reply, one declaration example record as a row,
// the post filter entries and the texts of a result window.
#include <QString>
#include <QStringList>
#include <QVector>

#include "analysis/CustomsDirectory.h"

namespace tv::stat {

// The parameters of one search, as the controls gave them.
struct SearchParams {
  QString text_analiz_sql;       // code, every space removed
  QString text_analiz_sql_dekl;  // declaration number
  QString text_analiz_sql_info;  // description
  QString text_analiz_base;      // "RUS", "BY", "KGZ"
  QString text_analiz_contry;    // two-letter code, "" for all countries
  QString text_analiz_top;       // row limit, "0" for none
  QString text_analiz_brend;
  QString text_analiz_fact;
  QString text_analiz_importer;
  QString text_analiz_dateot, text_analiz_datedo;  // "dd.MM.yyyy"
  QString text_analiz_allperiod;                   // "True" or "False"
};

// "name=value" lines of the "ANALIZ_ALL=" request, in their order.
QStringList requestFields(const SearchParams& p, const QString& ident, const QString& fncust);

// What a reply says.
struct Reply {
  QStringList messages;  // shown in this order
  QStringList records;   // each up to and including its "<br>"
  QString cntdek;        // the number found in all
  bool stop = false;     // no "<RESP>": nothing further
  bool failed = false;   // the request or its reply failed: no result to speak of
};
// Reads a reply as it came (still scrambled); `postError` is the failed request's error
// ("" when it came through).
Reply readReply(const QString& scrambled, bool postFailed, const QString& postError);

// The 16 values of a record as a row numbered `number` (columns 0 to 15). The country
// code becomes "name (code)" when the arrays know it (index 1 onward).
QStringList recordRow(const QString& record, int number, const QStringList& cntr_buk2,
                      const QStringList& cntr_nmru);

// The post code of a declaration number: what stands before its first "/".
QString postCode(const QString& numb);

// The post filter entries of a result window (entry 0 "Все": empty name and code).
struct PostEntry {
  QString name, code;
  bool flag = false;
};
// Adds the entries a row's post code brings, with their list items.
void addPostEntries(const QString& post, const CustomsDirectory& d, QVector<PostEntry>* entries,
                    QStringList* items);

// The query line of a result window.
QString queryLine(const SearchParams& p, int n, const QString& cntdek);

// The headers of the result grid, columns 0 to 13.
QStringList gridHeaders();

}  // namespace tv::stat
