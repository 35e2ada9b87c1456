// The creation step's identity and database steps of the main window.
#include "app/Db.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/WindowThread.h"
#include "app/WorkstationIdentity.h"
#include "common/Seams.h"

void TFormMain::ComputeIdentity() { tv::computeIdentity(tv::shell().identity); }

void TFormMain::BuildConnectionStrings() {
  TV_WINDOW_THREAD();
  tv::buildDatabasePaths(tv::shell().identity, tv::DataRoot::documentsFolder(), tv::shell().start.pathuser);
}

void TFormMain::CloseConnections() {
  TV_WINDOW_THREAD();
  for (tv::DbFile w : tv::Db::all) tv::Db::closeAll(w);
}
