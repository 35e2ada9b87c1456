#pragma once
// State of the trade statistics analysis shared with the rest of the program.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <atomic>

#include "analysis/AnalysisSettings.h"
#include "analysis/CustomsDirectory.h"
#include "analysis/StatSearch.h"

namespace tv {

// A flag two threads write; copied by value with the globals.
struct AtomicFlag {
  std::atomic<bool> value{false};
  AtomicFlag() = default;
  AtomicFlag(const AtomicFlag& o) : value(o.value.load()) {}
  AtomicFlag& operator=(const AtomicFlag& o) {
    value = o.value.load();
    return *this;
  }
  AtomicFlag& operator=(bool on) {
    value = on;
    return *this;
  }
  operator bool() const { return value.load(); }
};

// The customs office directory's arrays (cusupr_*, cusobl_*, cus_*) and the analysis
// settings of settanaliz.dat (analiz_rf_prim ... topn_min_dek) are the base parts.
struct AnalysisGlobals : CustomsDirectory, AnalysisSettings {
  QString cus_calc_its;  // "#"-joined code prefixes of the customs offices chosen for a client book
  QString cus_name_its;  // their names
  bool analiz_rf_comp2 = false, analiz_rb_comp2 = false;  // statistics base: RUS / BY
  bool analiz_brend_true2 = false;
  bool analiz_rf_true2 = false, analiz_true2 = false;
  // "За весь период" of the client book's analysis: on until the user chooses a period
  bool analiz_date2 = true;
  // manufacturer and brand suggestions: the texts of the last requests, the text typed
  // last, and the busy mark that both the window thread and the workers write
  QString rf_fact, rf_trd, rb_fact, rb_trd, sl_zavod;
  AtomicFlag load_fact;
  // the identifiers of the offices shown by the statistics tab's lists (CLBUpr,
  // CheckListBox1, CheckListBox2) and by the settings window's (CLUpr, CLObl, CLPost)
  QStringList cus_id_upr, cus_id_obl, cus_id_post;
  QStringList cus_id_upr2, cus_id_obl2, cus_id_post2;
  // identifiers read from settstat2.dat, checked when the tab's lists are next filled
  QStringList id_upr_lst, id_obl_lst, id_pst_lst;
  QString savechek;             // the customs check-list state of the settings window
  QString savechek2_stat;       // the customs check-list state of the statistics tab
  QString cus_save_calc;        // the last calculation selection (<NAMEANL>..<ANALIZ>..)
  QPointer<QThread> MyThread7;  // the running trend worker
  // the statistics bases the user may search
  bool analiz_rf_true = false, analiz_verify_true = false;
  // the statistics search: the parameters of the last search, the number of records it
  // brought, and whether the search about to run is a re-run from the journal
  stat::SearchParams search;
  int glcnt = 0;
  bool jurnal_true = false;
  int grow1 = 0, gcol1 = 0;  // the cell last selected in any result window
  int grow4 = 0, gcol4 = 0, grow5 = 0, gcol5 = 0;  // the cells last selected in the journal, the favourites
};

AnalysisGlobals& analysis();

}  // namespace tv
