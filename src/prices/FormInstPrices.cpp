// Tools window members of the agreed prices: the search's request and delivery.
#include "app/FormInst.h"
#include "prices/ItsSearchWorker.h"

void TFormInst::FindItsDate(const tv::its::SearchParams& params, const std::function<bool()>& cancelled) {
  tv::its::runSearch(params, cancelled);
}

void TFormInst::FindItsDate2(const tv::its::SearchParams& params, const std::function<bool()>& cancelled) {
  tv::its::runSearch(params, cancelled);
}
