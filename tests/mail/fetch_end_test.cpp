// The mail worker at program end: a stop request in the middle of a long retrieval ends
// the run within the window's bound, leaves nothing half stored and clears the run flag.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "app/FormInst.h"
#include "mail/MailGlobals.h"
#include "support/FakePop3.h"
#include "support/WindowEnv.h"

using namespace tv;
using namespace tv::test;

class FetchEnd : public WindowEnv {};

TEST_F(FetchEnd, ProgramEndDuringALongRetrievalStopsTheWorkerInTime) {
  standIn().on("", "EPOSTALL=", StandInReply::text(""));
  standIn().on("", "ECLIENTALL=", StandInReply::text(""));
  // A 20 MB letter that the peer gives out slowly (64 KB every 20 ms: several seconds).
  QByteArray big =
      "From: x@else.test\r\nTo: user@test.local\r\nSubject: big\r\nMessage-ID: <big@x>\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\n";
  const QByteArray line = QByteArray(76, 'x') + "\r\n";
  while (big.size() < 20 * 1024 * 1024) big += line;
  FakePop3::Script sc;
  sc.letters = {big};
  sc.slowRetr = 1;
  FakePop3 peer(sc);

  auto& s = shell().settings;
  s.mail1.email = sc.user;
  s.mail1.pass = sc.password;
  s.mail1.pop3s = peer.host();
  s.mail1.portout = QString::number(peer.port());
  s.mail1.ssl = "n";
  s.all_read_mail = 1;  // an unlisted sender's letter is retrieved too

  TFormInst inst;
  inst.LoadMailButClick();
  ASSERT_FALSE(mailg().MyThread3.isNull());
  ASSERT_TRUE(waitFor([&] { return peer.received("RETR 1"); }, 20000));
  pump(200);  // the transfer is under way

  // What the main window does when it closes: messages are dropped from now on, every
  // worker is asked to stop and waited for a second.
  requestShutdown();
  EXPECT_TRUE(stopAllWorkers(1000));
  pump();
  EXPECT_TRUE(mailg().MyThread3.isNull());
  EXPECT_FALSE(mailg().work_auto_mail);
  EXPECT_TRUE(mailg().lastRun.finalText.startsWith("Ошибка чтения почты:"));
  QSqlQuery q(db());
  ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM ReadMailClient WHERE MailDown = 1") && q.next());
  EXPECT_EQ(q.value(0).toInt(), 0);
  EXPECT_TRUE(peer.deleted().isEmpty());
}
