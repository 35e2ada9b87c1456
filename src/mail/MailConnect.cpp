/*
 * Checks the port text first and only then applies the SSL choice, so a bad port is an error with
 * or without SSL.
 */
#include "mail/MailConnect.h"

namespace tv::mail {

MailEndpoint mailEndpoint(MailProtocol protocol, bool ssl, const QString& portText) {
  MailEndpoint e;
  bool ok = false;
  const QString t = portText.trimmed();
  // Digits only: toInt would also take a sign.
  bool digits = !t.isEmpty();
  for (QChar c : t) digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
  // A number too long for an int leaves ok false, as does text that is not all digits.
  const int port = digits ? t.toInt(&ok) : 0;
  if (!ok || port < 1 || port > 65535) {
    e.error = QStringLiteral("Неверный порт сервера: ") + portText;
    return e;
  }
  e.port = port;
  if (!ssl) return e;
  e.tls = MailTls::StartTls;
  if (protocol == MailProtocol::Pop3 && port == 995) e.port = 110;
  if (protocol == MailProtocol::Smtp && (port == 465 || port == 587)) e.port = 25;
  return e;
}

}  // namespace tv::mail
