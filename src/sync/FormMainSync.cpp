// Main window members of the synchronisation and update check. Each of them talks to
// the service; the requests come with the synchronisation, and until then they leave
// the state as it is (VersionNew stays empty, so the update button stays disabled).
#include "app/FormMain.h"

#include "app/Db.h"
#include "app/Messages.h"
#include "app/ShellGlobals.h"
#include "app/Ui.h"
#include "sync/SchemaUpgrade.h"

void TFormMain::LookVer() {}
void TFormMain::SaveClientShablonGlobal() {}
void TFormMain::UpdateClientShablonGlobal() {}
void TFormMain::Sync2ClientShablon() {}

// The settings database's upgrade, on the calling thread's own connection. The failure
// box of the template repairs is shown on the window thread while the caller waits.
void TFormMain::SyncTables() {
  tv::schema::upgradeSettings(tv::Db::connection(tv::DbFile::Sett), tv::shell().start.LogSync,
                              [](const QString& text) { tv::runOnWindowThread([text] { tv::Ui::inform(text); }); });
}
