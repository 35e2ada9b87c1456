// Main window members of the trade statistics analysis.
#include <QComboBox>

#include "app/FormMain.h"

void TFormMain::AddComboZavod(const QString& name) { ComboZavod->addItem(name); }

void TFormMain::AddComboTrend(const QString& name) { ComboBrend->addItem(name); }

// The shared grid popup comes with the statistics tab.
void TFormMain::PopupMenu2Popup() {}
void TFormMain::N7Click() {}
