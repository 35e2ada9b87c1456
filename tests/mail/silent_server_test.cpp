// Mail servers that accept the connection and then say nothing, or drip one byte a
// second: the POP3 session and the SMTP sender end within their connect time-out with a
// Russian error, whatever their idle time-out, and a stop request ends them at once.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <atomic>
#include <thread>

#include "mail/Pop3Session.h"
#include "mail/SmtpSend.h"
#include "support/SilentPeer.h"

using namespace tv::mail;
using namespace tv::test;

namespace {

bool russianOnly(const QString& text) {
  static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{3,}"));
  return !text.isEmpty() && !latinWord.match(text).hasMatch();
}

struct Peer {
  const char* name;
  SilentPeer::Mode mode;
  QByteArray drip;  // never a whole line
};

constexpr int kConnectMs = 1000;

TEST(MailSilentServer, Pop3EndsWithinItsConnectTimeOut) {
  const Peer peers[] = {{"silent", SilentPeer::Mode::Silent, {}},
                        {"greeting drips", SilentPeer::Mode::Drip, "+OK POP3 server ready "}};
  for (const Peer& p : peers)
    for (const MailTls tls : {MailTls::Plain, MailTls::StartTls}) {
      SCOPED_TRACE(p.name);
      SilentPeer peer(p.mode, p.drip);
      Pop3Session::Options o;
      o.connectTimeoutMs = kConnectMs;
      o.idleTimeoutMs = 60000;
      Pop3Session s(o);
      QElapsedTimer t;
      t.start();
      EXPECT_FALSE(s.open(peer.host(), peer.port(), tls, "u@test.local", "secret"));
      EXPECT_LT(t.elapsed(), kConnectMs + 1000);
      EXPECT_EQ(s.error().kind, Pop3Error::Transport);
      EXPECT_TRUE(russianOnly(s.errorText())) << s.errorText().toStdString();
      EXPECT_FALSE(s.isOpen());
    }
}

SmtpAccount accountOf(const SilentPeer& peer, bool ssl) {
  SmtpAccount a;
  a.host = peer.host();
  a.portText = QString::number(peer.port());
  a.ssl = ssl;
  a.login = QStringLiteral("user@test.local");
  a.password = QStringLiteral("secret");
  return a;
}

TEST(MailSilentServer, SmtpEndsWithinItsConnectTimeOut) {
  const Peer peers[] = {{"silent", SilentPeer::Mode::Silent, {}},
                        {"greeting drips", SilentPeer::Mode::Drip, "220 smtp.test.local ESMTP "}};
  for (const Peer& p : peers)
    for (const bool ssl : {false, true})
      for (const bool probe : {false, true}) {
        SCOPED_TRACE(std::string(p.name) + (ssl ? ", STARTTLS" : ", plain") + (probe ? ", probe" : ", send"));
        SilentPeer peer(p.mode, p.drip);
        SmtpOptions o;
        o.connectTimeoutMs = kConnectMs;
        o.idleTimeoutMs = 60000;
        QElapsedTimer t;
        t.start();
        const SmtpResult r = probe ? smtpProbe(accountOf(peer, ssl), o)
                                   : smtpSend(accountOf(peer, ssl), "a@test.local", {"b@test.local"},
                                              "Subject: x\r\n\r\nx\r\n", o);
        EXPECT_FALSE(r.ok);
        EXPECT_LT(t.elapsed(), kConnectMs + 1000);
        EXPECT_EQ(r.error, QStringLiteral("Время ожидания сервера истекло"));
        EXPECT_TRUE(russianOnly(r.error)) << r.error.toStdString();
      }
}

// The Part's own connect time-out of 5000 ms is the default; a stop ends a send at once
// long before it.
TEST(MailSilentServer, SmtpStopEndsASilentSendAtOnce) {
  SilentPeer peer;
  std::atomic<bool> stop{false};
  SmtpOptions o;
  o.stopRequested = [&] { return stop.load(); };
  SmtpResult r;
  std::thread sender([&] {
    r = smtpSend(accountOf(peer, false), "a@test.local", {"b@test.local"}, "Subject: x\r\n\r\nx\r\n", o);
  });
  ASSERT_TRUE(peer.waitForConnections(1, 10000));
  QElapsedTimer t;
  t.start();
  stop = true;
  sender.join();
  EXPECT_LT(t.elapsed(), 1000);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, QStringLiteral("Отправка прервана"));
}

}  // namespace
