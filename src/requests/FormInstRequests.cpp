// Tools window members of the warehouse requests.
#include "app/FormInst.h"

// Reloads all_post_comp; the service request comes with the settlement settings.
void TFormInst::ReadAllComp() {}

// The posts page comes with the directories.
void TFormInst::TabSheet2Show() {}
void TFormInst::SGPostClick() {}
