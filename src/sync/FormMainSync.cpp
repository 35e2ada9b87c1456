// Main window members of the synchronisation and update check. Each of them talks to
// the service; the requests come with the synchronisation, and until then they leave
// the state as it is (VersionNew stays empty, so the update button stays disabled).
#include "app/FormMain.h"

void TFormMain::LookVer() {}
void TFormMain::SaveClientShablonGlobal() {}
void TFormMain::UpdateClientShablonGlobal() {}
void TFormMain::Sync2ClientShablon() {}
