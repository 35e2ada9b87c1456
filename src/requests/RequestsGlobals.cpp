/*
 * Holds the single state object of the requests code, built on the first call and shared by its
 * callers, and resets one book's column layout inside it.
 */
#include "requests/RequestsGlobals.h"

namespace tv {

RequestsGlobals& requests() {
  static RequestsGlobals g;
  return g;
}

void RequestsGlobals::clearLayout(int book) {
  QVector<int>* cols[] = {&tnv_cl, &its_cl, &nam_cl, &inf_cl,  &cou_cl, &val_cl,
                          &izm_cl, &bre_cl, &sez_cl, &fact_cl, &frs_rw, &lst_rw};
  QStringList* texts[] = {&tnv_txt, &its_txt, &nam_txt, &inf_txt,  &cou_txt, &val_txt,
                          &izm_txt, &bre_txt, &sez_txt, &fact_txt, &frs_txt, &lst_txt};
  QVector<bool>* flags[] = {&tnv_b1, &its_b1, &nam_b1, &inf_b1,  &cou_b1, &val_b1,
                            &izm_b1, &bre_b1, &sez_b1, &fact_b1, &frs_b1, &lst_b1};
  if (book < 0) return;
  // Each array is measured on its own, as their lengths may differ: for book 2 an empty one grows
  // to 3 entries before entry 2 is written.
  for (auto* c : cols) {
    if (c->size() <= book) c->resize(book + 1);
    (*c)[book] = 0;
  }
  for (auto* t : texts) {
    while (t->size() <= book) t->append(QString());
    (*t)[book].clear();
  }
  for (auto* f : flags) {
    if (f->size() <= book) f->resize(book + 1);
    (*f)[book] = false;
  }
}

}  // namespace tv
