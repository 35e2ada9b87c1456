#include "messenger/MessengerGlobals.h"

namespace tv {

MessengerGlobals& messenger() {
  static MessengerGlobals g;
  return g;
}

}  // namespace tv
