#pragma once
// State of the nomenclature browser, the rate table and code selection.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

namespace tv {

struct NomenGlobals {
  int non_click = 1;             // input gate of the nomenclature tree (1 = clicks allowed)
  int find_scroll = 1;           // search hit stepping
  QString idclicktnved;          // expanded rows of the nomenclature tree
  QString find_tnv_edit;         // the search text of the tab, from the work space (FIND_TNV)
  int rnd = 0;                   // code selection counter
  QStringList words_2;           // word list, kept sorted
  QString dateup_tnved;          // edition date of the nomenclature
  QString dateup_info_tnved;     // its description (hint of the TN VED tab)
  QPointer<QThread> MyThread4;   // the most recent code-selection worker
};

NomenGlobals& nomen();

}  // namespace tv
