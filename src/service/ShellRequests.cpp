/*
 * Two independent round trips to the service, each turned into texts the window can show. Both ask
 * the connection gate first and return without sending when it refuses; otherwise they fill a
 * request, hand it to perform() and judge the reply by a fixed marker. The ping accepts its marker
 * anywhere in the reply, the connection test needs the whole body to equal it. No state is kept
 * between calls.
 */
#include "service/ShellRequests.h"

#include "common/FieldScrambler.h"
#include "service/Gate.h"
#include "service/ServiceRequest.h"

namespace tv::service {

QString pingWorkingText() { return QStringLiteral("Server work Ок"); }
QString pingBadServerText() { return QStringLiteral("Server request Bad working"); }
QString pingNoInternetText() { return QStringLiteral("Internet Bad connection"); }

QString pingServer(const ServiceAddress& address, const QString& globalIdent) {
  if (!myfunc::InetTrue(address.my_connect)) return pingNoInternetText();
  Request request;
  request.fields << QStringLiteral("RINGPING=") + tv::WriteCodeOpenKey16(globalIdent);
  request.readTimeoutMs = 1000;
  request.decoding = ReplyDecoding::Text;
  const Result result = perform(serviceEndpoint(address), request);
  // A failed exchange counts as an empty reply, so it falls through to the bad-server text below.
  const QString reply = result.ok ? result.body : QString();
  return reply.contains(QStringLiteral("PING Ok")) ? pingWorkingText() : pingBadServerText();
}

QString pingServer(const QString& globalIdent) { return pingServer(serviceAddress(), globalIdent); }

QString httpTestPort(bool ssl) { return ssl ? QStringLiteral("443") : QStringLiteral("80"); }

HttpTestResult httpTest(const QString& host, bool ssl, const QString& tlsPort) {
  HttpTestResult out;
  const QString fail = QStringLiteral("Тест (Fail)");
  if (!myfunc::InetTrue(host)) {
    out.buttonCaption = fail;
    out.panInfo = QStringLiteral("Нет соединения с интернетом");
    return out;
  }
  // Set only past the gate: without a connection both fields stay empty and the page keeps what it
  // shows.
  out.edit18 = httpTestPort(ssl);
  out.panel39 = ssl ? QStringLiteral("https://") : QStringLiteral("http://");
  // Carries no port, so neither the messages nor the Referer name the one in use.
  const QString base = out.panel39 + host;

  Endpoint endpoint;
  endpoint.tls = ssl;
  endpoint.host = host;
  // `tlsPort` counts only with TLS: ssl = false with tlsPort "8443" still goes to port 80.
  endpoint.port = ssl ? tlsPort : QStringLiteral("80");
  Request request;
  request.fields << QStringLiteral("TESTH=2");
  request.readTimeoutMs = 5000;
  request.decoding = ReplyDecoding::Text;
  request.userAgent = QString::fromLatin1(kBrowserUserAgent);
  request.headers << qMakePair(QByteArray("Accept"),
                               QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"))
                  << qMakePair(QByteArray("Accept-Language"), QByteArray("ru-RU,ru;q=0.8,en-US;q=0.5,en;q=0.3"))
                  << qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded"))
                  << qMakePair(QByteArray("Referer"), (base + QStringLiteral("/log.php")).toUtf8());
  out.sent = true;
  const Result result = perform(endpoint, request);
  if (!result.ok) {
    out.buttonCaption = fail;
    out.panInfo = QStringLiteral("Тест ") + base + QStringLiteral(" [Fail][") + result.error + QLatin1Char(']');
    return out;
  }
  if (result.body == QStringLiteral("TESTOK")) {
    out.passed = true;
    out.buttonCaption = QStringLiteral("Тест (Ок)");
    out.panInfo = QStringLiteral("Тест ") + base + QStringLiteral(" [Ok]");
  } else {
    // An answer other than "TESTOK" changes the caption alone; panInfo stays empty.
    out.buttonCaption = fail;
  }
  return out;
}

}  // namespace tv::service
