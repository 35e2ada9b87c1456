/*
 * Function-local statics build both objects on first use, even between threads.
 */
#include "messenger/MessengerGlobals.h"

namespace tv {

MessengerGlobals& messenger() {
  static MessengerGlobals g;
  return g;
}

QMutex& chatLock() {
  static QMutex m;
  return m;
}

}  // namespace tv
