// The mail worker at program end: a stop request in the middle of a long retrieval ends
// the run within the window's bound, leaves nothing half stored and clears the run flag.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>

#include "app/FormInst.h"
#include "app/Windows.h"
#include "mail/LetterListModel.h"
#include "mail/MailGlobals.h"
#include "mail/MailList.h"
#include "support/FakePop3.h"
#include "support/WindowEnv.h"

using namespace tv;
using namespace tv::mail;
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

// A fetch that stored letters puts them in the mail tab's list of the directory shown
// without another click; letters of senders that are no post or client (all letters
// not asked for) stay on the server, and the run's last words say how many.
TEST_F(FetchEnd, StoredLettersShowAtOnceAndUnknownSendersAreCounted) {
  standIn().on("", "EPOSTALL=",
               StandInReply::text("<EPM>post@customs.test</EPM><IDP>12</IDP><NPT>Пост А</NPT><br>"));
  standIn().on("", "ECLIENTALL=", StandInReply::text(""));
  const auto letterFrom = [](const char* from, const char* id, const char* subject) {
    return QByteArray("From: ") + from + "\r\nTo: user@test.local\r\nSubject: " + subject +
           "\r\nMessage-ID: <" + id + ">\r\nDate: Tue, 01 Dec 2026 09:00:00 +0300\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n\r\nline\r\n";
  };
  FakePop3::Script sc;
  sc.letters = {letterFrom("post@customs.test", "p1@x", "price"), letterFrom("spam@else.test", "s1@x", "ad"),
                letterFrom("other@else.test", "s2@x", "ad2")};
  FakePop3 peer(sc);
  auto& s = shell().settings;
  s.mail1.email = sc.user;
  s.mail1.pass = sc.password;
  s.mail1.pop3s = peer.host();
  s.mail1.portout = QString::number(peer.port());
  s.mail1.ssl = "n";
  s.all_read_mail = 0;
  s.del_read_mail = 0;

  window();
  TFormInst inst;
  windows().FormInst = &inst;
  inst.PageControl1->setCurrentWidget(inst.TabSheet3);
  inst.CBMail->setCurrentIndex(1);  // "Посты"
  inst.PostAndClientGrid->setCurrentCell(0, 1);
  inst.ReadMailTema(inst.currentDirectoryId());
  EXPECT_EQ(inst.letterModel->rowCount(), 0);

  inst.LoadMailButClick();
  ASSERT_TRUE(waitFor([] { return !mailg().work_auto_mail && mailg().MyThread3.isNull(); }, 30000));
  pump();
  EXPECT_TRUE(mailg().lastRun.ok) << mailg().lastRun.finalText.toStdString();
  EXPECT_EQ(mailg().lastRun.newLetters, 1);
  EXPECT_TRUE(mailg().lastRun.finalText.endsWith("Оставлено на сервере писем неизвестных отправителей:2"))
      << mailg().lastRun.finalText.toStdString();
  ASSERT_EQ(inst.letterModel->rowCount(), 1);
  EXPECT_EQ(inst.letterModel->cell(0, kColSubject), "price");
  EXPECT_TRUE(peer.deleted().isEmpty());
  windows().FormInst = nullptr;
}
