#pragma once
// Process-wide state of the application shell, grouped by the code that owns it.
// Workers and the window thread share it without locks, as the program always did:
// hand-over between them goes through the blocking window messages. The service
// address is the one exception (service/ServiceAddress.h).
#include "app/IdentityGlobals.h"
#include "app/SettingsGlobals.h"
#include "app/StartGlobals.h"

namespace tv {

struct ShellGlobals {
  StartGlobals start;        // program start and the main window (start values, logs, version)
  IdentityGlobals identity;  // workstation identity, run-time keys, paths, database files
  SettingsGlobals settings;  // settings file and the mail settings
};

ShellGlobals& shell();

}  // namespace tv
