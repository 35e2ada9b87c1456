// The opener of the analysis settings window.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include "analysis/AnalysisGlobals.h"
#include "analysis/FormAnalizSett.h"
#include "app/FormMain.h"
#include "app/WindowThread.h"
#include "app/Windows.h"

// Fills the analysis settings window from the shared analysis state and runs it, returning early
// if the window does not exist. ReadFileAnaliz is called before the fields are copied into the
// widgets. The optional controls start hidden, and analiz_verify_true decides whether they come
// back. The order matters: turning off a primary flag clears its comp flag in the shared state
// before the ticks are read from it.
void TFormMain::ButtonMinClick() {
  TV_WINDOW_THREAD();
  TFormAnalizSett* w = tv::windows().FormAnalizSett;
  if (!w) return;
  auto& a = tv::analysis();
  w->ReadFileAnaliz();
  w->setWindowTitle(QStringLiteral("Надстройки анализа базы"));
  w->CheckBox1->setChecked(a.analiz_brend_true);
  for (QWidget* c : {static_cast<QWidget*>(w->CheckBox5), static_cast<QWidget*>(w->CheckBox3),
                     static_cast<QWidget*>(w->PanelRf), static_cast<QWidget*>(w->PanelRb),
                     static_cast<QWidget*>(w->EditRfVes), static_cast<QWidget*>(w->EditRbVes),
                     static_cast<QWidget*>(w->CheckRfKts), static_cast<QWidget*>(w->CheckRbKts)})
    c->setVisible(false);
  // the edits' texts go through their change handlers; the index is set quietly
  const QString rfVes = a.ves_avg_rf_inp, rbVes = a.ves_avg_rb_inp, rfCost = a.its_avg_rf_inp,
                rbCost = a.its_avg_rb_inp;
  // All four texts are copied before the first setText, so a handler writing to the shared state
  // cannot alter those still to be set.
  w->EditRfVes->setText(rfVes);
  w->EditRbVes->setText(rbVes);
  w->EditRfCost->setText(rfCost);
  w->EditRbCost->setText(rbCost);
  {
    const QSignalBlocker quiet(w->ComboDek);
    // An index outside the list becomes -1, no selection: with three entries, 2 picks the last and
    // 3 picks none.
    w->ComboDek->setCurrentIndex(a.topn_dek >= 0 && a.topn_dek < w->ComboDek->count() ? a.topn_dek : -1);
  }
  const bool right = a.analiz_verify_true;
  if (right) {
    w->CheckBox5->setVisible(true);
    w->CheckBox3->setVisible(true);
    w->CheckBox3->setChecked(a.analiz_rb_prim);
    for (QWidget* c : {static_cast<QWidget*>(w->PanelRf), static_cast<QWidget*>(w->EditRfVes),
                       static_cast<QWidget*>(w->PanelRb), static_cast<QWidget*>(w->EditRbVes),
                       static_cast<QWidget*>(w->CheckRfKts), static_cast<QWidget*>(w->CheckRbKts)})
      c->setVisible(true);
  }
  w->CheckBox4->setChecked(a.analiz_rf_prim);
  if (right) {
    const bool rb = a.analiz_rb_prim;
    for (QWidget* c : {static_cast<QWidget*>(w->CheckBox5), static_cast<QWidget*>(w->PanelRb),
                       static_cast<QWidget*>(w->EditRbVes), static_cast<QWidget*>(w->CheckRbKts)})
      c->setEnabled(rb);
    // Cleared before rbComp is read below, so CheckBox5 is given an unticked state while it is
    // disabled.
    if (!rb) a.analiz_rb_comp = 0;
  }
  const bool rf = a.analiz_rf_prim;
  if (!rf) a.analiz_rf_comp = 0;
  for (QWidget* c : {static_cast<QWidget*>(w->CheckBox6), static_cast<QWidget*>(w->PanelRf),
                     static_cast<QWidget*>(w->EditRfVes), static_cast<QWidget*>(w->CheckRfKts)})
    c->setEnabled(rf);
  if (right) {
    // each tick runs its handler, which writes the same value back
    const bool rbComp = a.analiz_rb_comp, rfComp = a.analiz_rf_comp, rfKts = a.analiz_rf_kts,
               rbKts = a.analiz_rb_kts;
    w->CheckBox5->setChecked(rbComp);
    w->CheckBox6->setChecked(rfComp);
    w->CheckRfKts->setChecked(rfKts);
    w->CheckRbKts->setChecked(rbKts);
  }
  // Puts the middle of the settings window over the middle of the main one: for a 400x300 window,
  // rect().center() is (199,149), so a centre of (800,500) gives a corner at (601,351).
  w->move(frameGeometry().center() - w->rect().center());
  w->exec();
}
