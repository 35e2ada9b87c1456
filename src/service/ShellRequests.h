#pragma once
// The application shell's own service requests: the service ping and the connection
// test of the settings page. Plain functions; the window handlers show their results.
#include <QString>

#include "service/ServiceAddress.h"

namespace tv::service {

// The lamp texts of the ping ("Ок" in "Server work Ок" is Cyrillic).
QString pingWorkingText();     // "Server work Ок"
QString pingBadServerText();   // "Server request Bad working"
QString pingNoInternetText();  // "Internet Bad connection"

// Asks the service whether it works: "RINGPING=" + the field-scrambled identity, idle
// time-out 1000 ms, reply text by its charset. "Server work Ок" when the reply holds
// "PING Ok" anywhere (case-sensitive); "Server request Bad working" otherwise and after
// a failed exchange; "Internet Bad connection" without a connection (nothing is sent).
QString pingServer(const QString& globalIdent);
QString pingServer(const ServiceAddress& address, const QString& globalIdent);

// What the connection test shows on the settings page.
struct HttpTestResult {
  bool sent = false;      // the request was made (the connection gate let it through)
  bool passed = false;
  QString buttonCaption;  // SpeedButton26: "Тест (Ок)" or "Тест (Fail)"
  QString panInfo;        // for PanInfo; "" leaves the panel as it is
  QString edit18;         // the port field after the test ("" when left alone)
  QString panel39;        // the scheme panel after the test ("" when left alone)
};

// The port the connection test sets for a scheme: "443" with TLS, else "80".
QString httpTestPort(bool ssl);

// Tests the host being edited (not the saved one): "TESTH=2" to scheme + host +
// "/log.php" with the browser's headers and user agent, idle time-out 5000 ms. Passes
// only on the exact reply "TESTOK". With TLS the request goes to `tlsPort` (the page
// puts httpTestPort(true) in its port field and passes that).
HttpTestResult httpTest(const QString& host, bool ssl, const QString& tlsPort);

}  // namespace tv::service
