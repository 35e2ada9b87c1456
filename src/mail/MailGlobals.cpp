/*
 * Creates the shared mail state on first use, then returns it.
 */
#include "mail/MailGlobals.h"

namespace tv {

MailGlobals& mailg() {
  static MailGlobals g;
  return g;
}

}  // namespace tv
