// Main window members of the nomenclature builder: the rebuild comes with the builder.
#include "app/FormMain.h"

void TFormMain::Button1Click() {}
