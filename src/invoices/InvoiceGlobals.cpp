/*
 * Holds the one InvoiceGlobals object, built on the first inv() call.
 */
#include "invoices/InvoiceGlobals.h"

namespace tv {

InvoiceGlobals& inv() {
  static InvoiceGlobals g;
  return g;
}

}  // namespace tv
