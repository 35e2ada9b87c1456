// Tools window members of the warehouse requests.
#include "app/FormInst.h"
#include "requests/PostTemplates.h"
#include "requests/RequestBooks.h"

// Reloads all_post_comp from the service (requests/RequestBooks.h).
void TFormInst::ReadAllComp() { tv::requestbooks::readAllComp(); }

void TFormInst::DelShablonPost(const QString& idglobal) { tv::posttpl::DelShablonPost(idglobal); }
