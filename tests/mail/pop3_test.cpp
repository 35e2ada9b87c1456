// The POP3 session against a real Dovecot and against the scripted peer.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "MailTestSupport.h"
#include "mail/Pop3Session.h"
#include "support/FakePop3.h"
#include "support/MailServers.h"

using namespace tv::mail;
using namespace tv::test;

namespace {

// Every line ends in CRLF because the retrieved bytes are compared with these exactly. The number
// goes into the subject, the Message-ID and the body, so letters with different numbers never
// compare equal. An extraBody must bring its own closing CRLF.
QByteArray letter(int n, const QByteArray& extraBody = {}) {
  return "From: Sender <sender@test.local>\r\nTo: user@test.local\r\nSubject: Letter " +
         QByteArray::number(n) + "\r\nMessage-ID: <m" + QByteArray::number(n) +
         "@test.local>\r\n\r\nBody of letter " + QByteArray::number(n) + "\r\n" + extraBody;
}

bool openOn(Pop3Session& s, const DovecotServer& dv, MailTls tls = MailTls::StartTls,
            const QString& password = DovecotServer::defaultPassword()) {
  return s.open(dv.host(), dv.port(), tls, DovecotServer::defaultUser(), password);
}

}  // namespace

class Pop3Dovecot : public MailRigTest {};

TEST_F(Pop3Dovecot, RetrievesLettersByteForByteOverStlsAndDeletesOnlyAtQuit) {
  DovecotServer dv;
  TV_REQUIRE_RIG(dv);
  // Letter 2 carries the lines POP3 has to escape: the protocol ends a multi-line reply with a
  // single dot and doubles a dot that opens a line. The body line "." therefore travels as ".."
  // and must come back as "."; a client that skipped the undoing would return extra dots.
  const QList<QByteArray> letters = {
      letter(1), letter(2, ".starts with a dot\r\n..two dots\r\n.\r\nafter\r\n"), letter(3)};
  for (const QByteArray& l : letters)
    ASSERT_TRUE(dv.deliver(dv.defaultUser(), l)) << dv.failure().toStdString();

  Pop3Session s;
  ASSERT_TRUE(openOn(s, dv)) << s.errorText().toStdString();
  int count = 0;
  qint64 octets = 0;
  ASSERT_TRUE(s.stat(count, octets));
  EXPECT_EQ(count, 3);
  for (int i = 0; i < 3; ++i) {
    QByteArray got;
    ASSERT_TRUE(s.retr(i + 1, got)) << s.errorText().toStdString();
    EXPECT_EQ(got, letters.at(i));
  }
  QByteArray head;
  ASSERT_TRUE(s.top(2, 0, head));
  EXPECT_TRUE(head.startsWith("From: Sender"));
  EXPECT_TRUE(head.contains("Subject: Letter 2\r\n"));
  EXPECT_FALSE(head.contains("Body of letter"));

  // A dropped connection deletes nothing.
  ASSERT_TRUE(s.dele(1));
  // close() stands where quit() would: POP3 carries out its deletion marks only on QUIT, so the
  // mark on letter 1 goes with the connection and the server still holds 3.
  s.close();
  EXPECT_EQ(dv.letterCount(dv.defaultUser()), 3);

  Pop3Session s2;
  ASSERT_TRUE(openOn(s2, dv));
  ASSERT_TRUE(s2.dele(2));
  ASSERT_TRUE(s2.quit());
  EXPECT_EQ(dv.letterCount(dv.defaultUser()), 2);

  Pop3Session s3;
  ASSERT_TRUE(openOn(s3, dv));
  QByteArray first, second;
  // Numbers are dealt out anew for each session. With the old letter 2 gone, the third one answers
  // to number 2, hence letters.at(2) below.
  ASSERT_TRUE(s3.retr(1, first));
  ASSERT_TRUE(s3.retr(2, second));
  EXPECT_EQ(first, letters.at(0));
  EXPECT_EQ(second, letters.at(2));

  // Without SSL the same server is read plain.
  Pop3Session plain;
  ASSERT_TRUE(openOn(plain, dv, MailTls::Plain)) << plain.errorText().toStdString();
  EXPECT_TRUE(plain.stat(count, octets));
  EXPECT_EQ(count, 2);
}

TEST_F(Pop3Dovecot, TlsFailuresStopBeforeTheLogin) {
  struct Case {
    const char* name;
    DovecotServer::Tls tls;
    bool trustCa;
  };
  // The three ways to fail: the server offers no STLS, its certificate carries another name, or
  // the certificate comes from a CA that was not added.
  const Case cases[] = {{"no STLS", DovecotServer::Tls::Off, true},
                        {"certificate for another name", DovecotServer::Tls::WrongName, true},
                        {"untrusted CA", DovecotServer::Tls::StartTls, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DovecotServer dv(c.tls);
    TV_REQUIRE_RIG(dv);
    // Set in every round, because the setting lives outside the session: the last case must
    // replace the CA file that the earlier ones installed.
    tv::service::setExtraCaFile(c.trustCa ? StandIn::caFile() : QString());
    Pop3Session s;
    EXPECT_FALSE(openOn(s, dv));
    EXPECT_EQ(s.error().kind, Pop3Error::Tls) << s.errorText().toStdString();
    EXPECT_FALSE(s.isOpen());
  }
}

TEST_F(Pop3Dovecot, WrongPasswordGivesTheServersRefusalWithoutThePassword) {
  DovecotServer dv;
  TV_REQUIRE_RIG(dv);
  Pop3Session s;
  EXPECT_FALSE(openOn(s, dv, MailTls::StartTls, "wrong-password-42"));
  EXPECT_EQ(s.error().kind, Pop3Error::Refused);
  EXPECT_TRUE(s.errorText().contains("Authentication failed")) << s.errorText().toStdString();
  EXPECT_FALSE(s.errorText().contains("wrong-password-42"));
}

TEST(Pop3Fake, RefusedRetrievalLeavesTheSessionUsable) {
  FakePop3::Script script;
  script.letters = {letter(1), letter(2), letter(3)};
  script.retrError = {2};
  script.deleError = {3};
  FakePop3 peer(script);
  Pop3Session s;
  ASSERT_TRUE(s.open(peer.host(), peer.port(), MailTls::Plain, script.user, script.password));
  QByteArray got;
  EXPECT_FALSE(s.retr(2, got));
  EXPECT_EQ(s.error().kind, Pop3Error::Refused);
  EXPECT_TRUE(s.isOpen());
  // An error reply ends one command, not the connection, so the next command must still get its
  // own answer and not leftovers of the last one.
  ASSERT_TRUE(s.retr(3, got));
  EXPECT_EQ(got, letter(3));
  EXPECT_FALSE(s.dele(3));
  EXPECT_EQ(s.error().kind, Pop3Error::Refused);
  EXPECT_TRUE(s.dele(1));
  EXPECT_TRUE(s.quit());
  // One connection shows that the session did not quietly log in again after the refusals.
  EXPECT_EQ(peer.connectionCount(), 1);
  EXPECT_EQ(peer.deleted(), QList<int>{1});
}

TEST(Pop3Fake, TransportFaults) {
  {
    SCOPED_TRACE("cut transfer");
    FakePop3::Script script;
    script.letters = {letter(1, QByteArray(20000, 'x') + "\r\n")};
    script.cutRetr = 1;
    FakePop3 peer(script);
    Pop3Session s;
    ASSERT_TRUE(s.open(peer.host(), peer.port(), MailTls::Plain, script.user, script.password));
    QByteArray got;
    EXPECT_FALSE(s.retr(1, got));
    EXPECT_EQ(s.error().kind, Pop3Error::Transport);
    // A cut letter must leave nothing in the output, or a caller could take the part for the
    // whole.
    EXPECT_TRUE(got.isEmpty());
    EXPECT_FALSE(s.isOpen());
  }
  {
    SCOPED_TRACE("silence ends at the time-out");
    FakePop3::Script script;
    script.silentGreeting = true;
    FakePop3 peer(script);
    Pop3Session::Options o;
    o.idleTimeoutMs = 300;
    Pop3Session s(o);
    EXPECT_FALSE(s.open(peer.host(), peer.port(), MailTls::Plain, script.user, script.password));
    EXPECT_EQ(s.error().kind, Pop3Error::Transport);
  }
  {
    SCOPED_TRACE("refused STLS sends no USER");
    FakePop3::Script script;
    FakePop3 peer(script);
    Pop3Session s;
    EXPECT_FALSE(s.open(peer.host(), peer.port(), MailTls::StartTls, script.user, script.password));
    EXPECT_EQ(s.error().kind, Pop3Error::Tls);
    // Seeing STLS proves the exchange got that far; without it the missing USER would prove
    // nothing.
    EXPECT_TRUE(peer.received("STLS"));
    EXPECT_FALSE(peer.received("USER"));
  }
  {
    SCOPED_TRACE("refused login");
    FakePop3::Script script;
    script.refuseLogin = true;
    FakePop3 peer(script);
    Pop3Session s;
    EXPECT_FALSE(s.open(peer.host(), peer.port(), MailTls::Plain, script.user, script.password));
    EXPECT_EQ(s.error().kind, Pop3Error::Refused);
    EXPECT_FALSE(s.errorText().contains(script.password));
  }
  {
    SCOPED_TRACE("closed port");
    const int port = freeLoopbackPort();
    Pop3Session s;
    EXPECT_FALSE(s.open("127.0.0.1", port, MailTls::Plain, "u", "p"));
    EXPECT_EQ(s.error().kind, Pop3Error::Transport);
  }
}

TEST(Pop3Fake, StopRequestEndsARetrievalAtOnce) {
  FakePop3::Script script;
  script.letters = {letter(1)};
  script.hangRetr = 1;
  FakePop3 peer(script);
  // Written by the stopper thread and read by the session through the callback, hence atomic. It
  // is declared before the session whose callback refers to it, so it outlives that session.
  std::atomic<bool> stop{false};
  Pop3Session::Options o;
  o.stopRequested = [&] { return stop.load(); };
  Pop3Session s(o);  // the default idle time-out of a minute
  ASSERT_TRUE(s.open(peer.host(), peer.port(), MailTls::Plain, script.user, script.password));
  // The pause lets retr() get into its wait before the flag changes.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
  });
  QElapsedTimer t;
  t.start();
  QByteArray got;
  EXPECT_FALSE(s.retr(1, got));
  // Read before join(), so that the join is not timed. No ASSERT may stand between the thread's
  // start and join(): a return there would destroy a joinable thread and end the program.
  const qint64 ms = t.elapsed();
  stopper.join();
  EXPECT_EQ(s.error().kind, Pop3Error::Stopped);
  EXPECT_LT(ms, 10000);  // not the minute of the idle time-out
}
