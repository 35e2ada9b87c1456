// Start-up steps whose real bodies come with the code that owns them. Each definition
// stands alone: its owner moves it into their own file and deletes it here.
#include "app/FormInst.h"
#include "app/FormMain.h"

// Reads settings.dat into the settings globals; a missing file keeps the defaults.
void TFormInst::ReadFileSett() {}

// Writes settings.dat from the settings globals.
void TFormInst::SaveFileSett() {}

// Computes global_ident, the messenger id and the run-time keys.
void TFormMain::ComputeIdentity() {}

// Builds the paths of the five local databases.
void TFormMain::BuildConnectionStrings() {}

// Loads currencies and countries into the shared arrays and combos.
void TFormMain::ComboRead() {}

// Reads the day's USD and EUR rates.
void TFormMain::ReadValutaRate() {}

// Reads wkspace.dat into the work-space globals.
void TFormMain::ReadWorkSpace() {}

// Applies the work space to the controls.
void TFormMain::ActiveWorkSpace() {}

// Sets Timer2 to time_auto minutes and enables it when auto_mail is on, writing the
// interval into the tools window's EditTime.
void TFormMain::ArmMailTimer() {}

// Closes the main window's database connections.
void TFormMain::CloseConnections() {}
