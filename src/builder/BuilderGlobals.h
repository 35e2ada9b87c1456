#pragma once
// State of the nomenclature builder.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

namespace tv {

struct BuilderGlobals {
  QStringList log_pars;
  QString url_plus;
  QStringList url2_plus{QString()}, url2_name{QString()}, url3_plus{QString()}, url3_name{QString()};
  int soderjanie = 1;
  QString file_slovar;  // the file last chosen by the plain-text tariff import
  QPointer<QThread> web_run;  // the worker of a web-page builder while one runs
};

BuilderGlobals& builder();

}  // namespace tv
