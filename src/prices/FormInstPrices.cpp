// Tools window members of the agreed prices: the search comes with the agreed-price tab.
#include "app/FormInst.h"

void TFormInst::FindItsDate() {}
