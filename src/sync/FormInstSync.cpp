// Tools window members of the template exchange: the lists come with the templates page.
#include "app/FormInst.h"

void TFormInst::ReadShablonList() {}
void TFormInst::ReadShablonListServer() {}
