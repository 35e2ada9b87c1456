#pragma once
// State of the trade statistics analysis shared with the rest of the program.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

namespace tv {

struct AnalysisGlobals {
  QString cus_calc_its;   // "#"-joined codes of the customs areas chosen for a client book
  QString cus_name_its;   // their names
  bool analiz_rf_comp2 = false, analiz_rb_comp2 = false;  // statistics base: RUS / BY
  bool analiz_brend_true2 = false;
  bool analiz_rf_true2 = false, analiz_true2 = false, analiz_date2 = false;
  // importer and brand suggestions
  QStringList rf_fact, rf_trd, rb_fact, rb_trd;
  int load_fact = 0;
  // customs directory: directorates, areas and posts (one element each at start)
  QStringList cus_id{QString()}, cus_name{QString()}, cus_cod{QString()}, cus_obl{QString()};
  QStringList cusobl_name{QString()}, cusobl_id_upr{QString()}, cusobl_cnr{QString()}, cusobl_id{QString()};
  QString savechek;               // the saved customs selection
  QString cus_save_calc;          // the last calculation selection (<NAMEANL>..<ANALIZ>..)
  QPointer<QThread> MyThread7;    // the running trend worker
};

AnalysisGlobals& analysis();

}  // namespace tv
