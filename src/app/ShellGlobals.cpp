/*
 * Holds the one shell state, built on the first call.
 */
#include "app/ShellGlobals.h"

namespace tv {

ShellGlobals& shell() {
  static ShellGlobals g;
  return g;
}

}  // namespace tv
