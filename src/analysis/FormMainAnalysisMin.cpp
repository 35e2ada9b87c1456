// Main window members of the batch minimum-value requests: they write the program-wide
// per-row texts and notes and show a failed post on the status panel.
#include <QLabel>

#include "analysis/AnalysisGlobals.h"
#include "analysis/MinValues.h"
#include "app/FormMain.h"
#include "app/WindowThread.h"
#include "app/ShellGlobals.h"
#include "invoices/InvoiceGlobals.h"

namespace {

tv::invoice::LookupContext context() {
  tv::invoice::LookupContext c;
  c.ident = tv::shell().identity.global_ident;
  return c;
}

tv::minvalues::Targets targets(TFormMain* w, QStringList* rows, QString* note) {
  tv::minvalues::Targets t;
  t.rows = rows;
  t.note = note;
  t.showError = [w](const QString& text) {
    if (w->PanelInfo) w->PanelInfo->setText(text);
  };
  return t;
}

}  // namespace

void TFormMain::FindMinRF(const QString& mas_tnved) {
  TV_WINDOW_THREAD();
  auto& g = tv::inv();
  tv::minvalues::FindMinRF(context(), mas_tnved, tv::analysis(),
                           targets(this, &g.text_row_minrf, &g.text_resp_rf));
}

void TFormMain::FindMinRB(const QString& mas_tnved) {
  TV_WINDOW_THREAD();
  auto& g = tv::inv();
  tv::minvalues::FindMinRB(context(), mas_tnved, tv::analysis(),
                           targets(this, &g.text_row_minrb, &g.text_resp_rb));
}

void TFormMain::FindMinRBRF(const QString& mas_tnved) {
  TV_WINDOW_THREAD();
  tv::minvalues::FindMinRBRF(context(), mas_tnved, targets(this, &tv::inv().text_row_compare_minrb, nullptr));
}
