// The connection rule shared by the fetch, the server tests and the sender.
#include <gtest/gtest.h>

#include "mail/MailConnect.h"

using namespace tv::mail;

TEST(MailConnect, PortsAndModesAsOneTable) {
  struct Case {
    MailProtocol protocol;
    bool ssl;
    QString port;
    int wantPort;
    MailTls wantTls;
    bool ok;
  };
  const Case cases[] = {
      {MailProtocol::Pop3, true, "995", 110, MailTls::StartTls, true},
      {MailProtocol::Pop3, true, "110", 110, MailTls::StartTls, true},
      {MailProtocol::Pop3, false, "995", 995, MailTls::Plain, true},
      {MailProtocol::Pop3, false, "110", 110, MailTls::Plain, true},
      {MailProtocol::Smtp, true, "465", 25, MailTls::StartTls, true},
      {MailProtocol::Smtp, true, "587", 25, MailTls::StartTls, true},
      {MailProtocol::Smtp, false, "465", 465, MailTls::Plain, true},
      {MailProtocol::Smtp, true, "2525", 2525, MailTls::StartTls, true},
      {MailProtocol::Pop3, true, "2525", 2525, MailTls::StartTls, true},
      {MailProtocol::Smtp, true, "abc", 0, MailTls::Plain, false},
      {MailProtocol::Pop3, false, "", 0, MailTls::Plain, false},
      {MailProtocol::Smtp, false, "70000", 0, MailTls::Plain, false},
      {MailProtocol::Smtp, false, "0", 0, MailTls::Plain, false},
      {MailProtocol::Pop3, false, "-110", 0, MailTls::Plain, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port.toStdString());
    const MailEndpoint e = mailEndpoint(c.protocol, c.ssl, c.port);
    EXPECT_EQ(e.ok(), c.ok);
    if (c.ok) {
      EXPECT_EQ(e.port, c.wantPort);
      EXPECT_EQ(e.tls, c.wantTls);
    } else {
      EXPECT_EQ(e.error, QStringLiteral("Неверный порт сервера: ") + c.port);
    }
  }
}
