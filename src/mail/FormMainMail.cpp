// Main window members of the mail client.
#include <QLineEdit>
#include <QTimer>

#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/SettingsFile.h"
#include "app/ShellGlobals.h"
#include "app/WindowThread.h"
#include "app/Windows.h"

// Tray menu "Проверить почту": the same as the tools window's "Загрузить почту".
void TFormMain::N3Click() {
  TV_WINDOW_THREAD();
  if (TFormInst* inst = tv::windows().FormInst) inst->LoadMailButClick();
}

// After the start-up synchronisation: Timer2 gets time_auto minutes (at most a day) and
// runs when the automatic check is on; the tools window's interval edit shows it.
void TFormMain::ArmMailTimer() {
  const auto& g = tv::shell().settings;
  if (TFormInst* inst = tv::windows().FormInst)
    if (inst->EditTime) inst->EditTime->setText(QString::number(g.time_auto));
  if (!Timer2) return;
  if (g.time_auto > 0) Timer2->setInterval(tv::mailTimerMs(g.time_auto));
  if (g.auto_mail && g.time_auto > 0)
    Timer2->start();
  else
    Timer2->stop();
}
