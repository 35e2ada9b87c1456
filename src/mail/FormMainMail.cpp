// Main window members of the mail client.
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/Windows.h"

// Tray menu "Проверить почту": the same as the tools window's "Загрузить почту".
void TFormMain::N3Click() {
  if (TFormInst* inst = tv::windows().FormInst) inst->LoadMailButClick();
}
