/*
 * Holds the one AnalysisGlobals, built on the first call and shared by reference.
 */
#include "analysis/AnalysisGlobals.h"

namespace tv {

AnalysisGlobals& analysis() {
  static AnalysisGlobals g;
  return g;
}

}  // namespace tv
