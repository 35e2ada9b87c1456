// Tools window members of the warehouse requests.
#include "app/FormInst.h"
#include "requests/RequestBooks.h"

// Reloads all_post_comp from the service (requests/RequestBooks.h).
void TFormInst::ReadAllComp() { tv::requestbooks::readAllComp(); }

// The posts page comes with the directories.
void TFormInst::TabSheet2Show() {}
void TFormInst::SGPostClick() {}
