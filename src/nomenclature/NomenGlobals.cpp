/*
 * Holds the one shared NomenGlobals, created on the first call.
 */
#include "nomenclature/NomenGlobals.h"

namespace tv {

NomenGlobals& nomen() {
  static NomenGlobals g;
  return g;
}

}  // namespace tv
