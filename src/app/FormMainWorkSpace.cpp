// The main window's work-space routines and the shell's own lines of the work space:
// the directories' "Скрыть удаленные" boxes, the invoice options held in the settings
// globals, the agreed-price period and the remembered post templates. Lines whose
// globals and controls belong to tabs still to come are registered by those tabs
// (app/WorkSpace.h).
#include <QCheckBox>
#include <QDateEdit>
#include <QSignalBlocker>

#include "app/Directories.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/WindowThread.h"
#include "app/Windows.h"
#include "app/WorkSpace.h"
#include "prices/PricesGlobals.h"
#include "requests/RequestsGlobals.h"

namespace tv::workspace {

void registerShellEntries() {
  DirectoryGlobals& d = dirs();
  SettingsGlobals& s = shell().settings;
  PricesGlobals& p = prices();
  addEntry(flag(1, QStringLiteral("HIDE_DEL_POST"), &d.chek_hide_post));
  addEntry(flag(2, QStringLiteral("HIDE_DEL_CLIENT"), &d.chek_hide_client));
  addEntry(date(7, QStringLiteral("FIND_ITS_DTO"), &p.find_its_dto));
  addEntry(date(8, QStringLiteral("FIND_ITS_DTD"), &p.find_its_dtd, /*readBack=*/false));
  addEntry(flag(10, QStringLiteral("ANL_TRUE"), &s.analiz_true, /*readBack=*/false));
  addEntry(flag(13, QStringLiteral("ANL_ITS_TRUE"), &s.its_true_read));
  addEntry(flag(14, QStringLiteral("ANL_ALL_ITS_TRUE"), &s.all_its_true_read));
  addEntry(flag(15, QStringLiteral("ANL_STP_TRUE"), &s.add_stp_comp_true));
  addEntry(flag(16, QStringLiteral("ANL_CLI_TRUE"), &s.comp_clients_true));
  addEntry(flag(17, QStringLiteral("ANL_RSK_TRUE"), &s.rsk_true_read));
  addEntry(postTemplates(26, QStringLiteral("SAVE_SHABLON"), &requests().SaveWorkPost));

  addStep({21, QStringLiteral("directories.hideDeleted"), [] {
             TFormInst* inst = windows().FormInst;
             if (!inst) return;
             inst->BuildDirectoryPages();
             setBoxChecked(inst->CheckDelPost, dirs().chek_hide_post != 0);
             setBoxChecked(inst->CheckDelClient, dirs().chek_hide_client != 0);
           }});
  addStep({24, QStringLiteral("prices.period"), [] {
             TFormMain* main = windows().FormMain;
             if (!main) return;
             const PricesGlobals& pr = prices();
             if (pr.find_its_dto.isValid() && main->DateTimePicker6) {
               const QSignalBlocker block(main->DateTimePicker6);
               main->DateTimePicker6->setDate(pr.find_its_dto);
             }
             if (pr.find_its_dtd.isValid() && main->DateTimePicker7) {
               const QSignalBlocker block(main->DateTimePicker7);
               main->DateTimePicker7->setDate(pr.find_its_dtd);
             }
           }});
}

}  // namespace tv::workspace

void TFormMain::SaveWorkSpace() { tv::workspace::save(tv::workspace::filePath()); }

void TFormMain::ReadWorkSpace() { tv::workspace::read(tv::workspace::filePath()); }

void TFormMain::ActiveWorkSpace() {
  TV_WINDOW_THREAD();
  tv::workspace::apply();
}
