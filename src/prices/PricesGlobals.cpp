/*
 * Keeps the single PricesGlobals that prices() hands out, built on the first call.
 */
#include "prices/PricesGlobals.h"

namespace tv {

PricesGlobals& prices() {
  static PricesGlobals g;
  return g;
}

}  // namespace tv
