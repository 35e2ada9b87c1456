/*
 * Holds the one shared synchronisation state, built on first use.
 */
#include "sync/SyncGlobals.h"

namespace tv {

SyncGlobals& sync() {
  static SyncGlobals g;
  return g;
}

}  // namespace tv
