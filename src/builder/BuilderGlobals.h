#pragma once
// State of the nomenclature builder.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include "builder/NotesWriters.h"

namespace tv {

struct BuilderGlobals {
  QStringList log_pars;
  QString url_plus;
  QStringList url2_plus{QString()}, url2_name{QString()}, url3_plus{QString()}, url3_name{QString()};
  int soderjanie = 1;
  // the notes site: the chosen section's and entry's titles, the notes writers' hand-over
  QString last_raz, name_razdel_ops, last_pod;
  build::NotesHandOver notes;
  // the imports from files: the file last chosen (also by the plain-text tariff import), the text import's
  // counters and the HTML import's current group id (kept from one import to the next)
  QString file_slovar;
  int chk1 = 0, chk2 = 0, all_chk2 = 0;
  QString poysn_group_id;
  QPointer<QThread> web_run;  // the worker of a web-page builder while one runs
};

BuilderGlobals& builder();

}  // namespace tv
