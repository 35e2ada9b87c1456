// The connection rule shared by the fetch, the server tests and the sender; the mail rigs'
// ports.
#include <gtest/gtest.h>

#include <QSet>
#include <QTcpSocket>

#include "mail/MailConnect.h"
#include "support/MailServers.h"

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

// Rigs of tests running at once: each server stands on a port of its own that the kernel
// gave it, and no other program's bind to port 0 is handed that port while it runs.
TEST(MailRigs, ServersStartedTogetherHoldPortsOfTheirOwn) {
  tv::test::DovecotServer pop1, pop2(tv::test::DovecotServer::Tls::Off);
  TV_REQUIRE_RIG(pop1);
  TV_REQUIRE_RIG(pop2);
  tv::test::SmtpServer smtp1, smtp2;
  TV_REQUIRE_RIG(smtp1);
  TV_REQUIRE_RIG(smtp2);
  const QList<int> ports{pop1.port(), pop2.port(), smtp1.port(), smtp2.port()};
  for (int p : ports) EXPECT_GT(p, 0);
  EXPECT_EQ(QSet<int>(ports.begin(), ports.end()).size(), 4);
  QList<int> others;
  for (int i = 0; i < 200; ++i) others << tv::test::freeLoopbackPort();
  for (int p : ports) EXPECT_FALSE(others.contains(p)) << p;
  for (int p : ports) {
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), quint16(p));
    EXPECT_TRUE(s.waitForConnected(5000)) << p;
    EXPECT_TRUE(s.waitForReadyRead(5000)) << p;  // the greeting of the server itself
    EXPECT_TRUE(s.readAll().startsWith(p == smtp1.port() || p == smtp2.port() ? "220" : "+OK")) << p;
  }
}
