// Main window members of support: the help window, the about window, the counter and
// its tray message.
#include <QTabWidget>
#include <QTimer>

#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "messenger/FormHelp.h"
#include "messenger/FprmOwner.h"
#include "messenger/Support.h"

void TFormMain::SBHelpNetClick() {
  TFormHelp* help = tv::windows().FormHelp;
  if (!help) return;
  help->LoadHistory();
  help->TimerTickets->start();
  help->PageControl1->setCurrentWidget(help->TabSheet1);
  help->show();
  help->raise();
}

void TFormMain::SpeedButton3Click() {
  if (TFprmOwner* owner = tv::windows().FprmOwner) {
    owner->FormCreate();
    owner->exec();
  }
}

void TFormMain::TechNewMess() { tv::mess::TechNewMess(); }

void tv::mess::trayNotice(const QString& title, const QString& text) {
  if (TFormMain* main = windows().FormMain) main->IcnTray(3, shell().start.global_name, title, text);
}
