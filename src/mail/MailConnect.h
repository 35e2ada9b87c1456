#pragma once
// The one rule that turns a server's "SSL" choice and port text into where and how the
// mail client connects. The fetch, the server tests and the sender all use it, so a
// passing server test says something about the fetch and the send.
#include <QString>

namespace tv::mail {

enum class MailProtocol { Pop3, Smtp };
// How a connection is secured: plain, or plain first and then TLS by STLS / STARTTLS.
enum class MailTls { Plain, StartTls };

struct MailEndpoint {
  int port = 0;
  MailTls tls = MailTls::Plain;
  QString error;  // "Неверный порт сервера: " + text when the port text is no port
  bool ok() const { return error.isEmpty(); }
};

// POP3 with SSL: STLS after the greeting, and 995 becomes 110. SMTP with SSL: STARTTLS
// is required, and 465 or 587 becomes 25. Other ports stay; without SSL both connect
// plain. A port outside 1..65535, or not a number, is an error.
MailEndpoint mailEndpoint(MailProtocol protocol, bool ssl, const QString& portText);

}  // namespace tv::mail
