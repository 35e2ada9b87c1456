// Tools window members of the warehouse requests.
#include "app/FormInst.h"
#include "requests/PostTemplates.h"
#include "requests/RequestBooks.h"

// Reloads all_post_comp from the service (requests/RequestBooks.h); on the window thread
// the request runs on a pool thread with the wait shown.
void TFormInst::ReadAllComp() {
  WaitText wait(this, QStringLiteral("Загрузка расчетов постов..."));
  tv::requestbooks::readAllComp();
}

void TFormInst::DelShablonPost(const QString& idglobal) { tv::posttpl::DelShablonPost(idglobal); }
