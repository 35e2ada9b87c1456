// Start-up steps whose real bodies come with the code that owns them. Each definition
// stands alone: its owner moves it into their own file and deletes it here.
#include "app/FormInst.h"
#include "app/FormMain.h"

// Sets Timer2 to time_auto minutes and enables it when auto_mail is on, writing the
// interval into the tools window's EditTime.
void TFormMain::ArmMailTimer() {}

