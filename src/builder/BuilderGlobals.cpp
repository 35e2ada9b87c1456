/*
 * Holds the builder's one shared state, created on first call.
 */
#include "builder/BuilderGlobals.h"

namespace tv {

BuilderGlobals& builder() {
  static BuilderGlobals g;
  return g;
}

}  // namespace tv
