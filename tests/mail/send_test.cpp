// The one sender and the compose window against aiosmtpd (and Dovecot for the letter's
// arrival), and the mail search over a fixture store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "MailWindowEnv.h"
#include "app/Db.h"
#include "app/FormInst.h"
#include "app/FormMain.h"
#include "app/ShellGlobals.h"
#include "app/Windows.h"
#include "app/WorkstationIdentity.h"
#include "common/Cp1251.h"
#include "mail/FormEmail.h"
#include "mail/LetterListModel.h"
#include "mail/MailFetch.h"
#include "mail/MailList.h"
#include "mail/MailSend.h"
#include "mail/MailStore.h"
#include "mail/MimeLetter.h"
#include "mail/Pop3Session.h"
#include "support/MailServers.h"
#include "support/UiRecorder.h"

using namespace tv;
using namespace tv::mail;
using namespace tv::test;

namespace {

// Settings keep everything as text, the port as digits and SSL as "y" or "n". The password is
// fixed to "secret", so a test of a refused login overwrites pass afterwards.
TData account(const SmtpServer& s, const QString& email, bool ssl = true) {
  TData d;
  d.email = email;
  d.pass = QStringLiteral("secret");
  d.smtps = s.host();
  d.portin = QString::number(s.port());
  d.ssl = ssl ? "y" : "n";
  return d;
}

// Gives each test a main window, a TFormInst on its TabSheet3 page and a compose window, all
// entered in windows(), where the code under test can reach them. main is borrowed from the base
// class; inst and compose are created and deleted here.
class Sending : public MailWindowEnv {
 protected:
  void SetUp() override {
    MailWindowEnv::SetUp();
    main = &window();
    windows().FormMain = main;
    inst = new TFormInst;
    windows().FormInst = inst;
    inst->PageControl1->setCurrentWidget(inst->TabSheet3);
    compose = new TFormEmail;
    windows().FormEmail = compose;
  }
  void TearDown() override {
    // Each pointer leaves windows() before its object is deleted, so nothing can reach a dead
    // window through it. The main window closes last, after both forms.
    windows().FormEmail = nullptr;
    delete compose;
    windows().FormInst = nullptr;
    delete inst;
    inst = nullptr;
    closeWindow();
  }
  // Parses the message with Python's email package, so the project's own MIME reader cannot hide a
  // mistake of its writer.
  QJsonObject readBack(const SmtpMessage& m) {
    return QJsonDocument::fromJson(readWithPythonEmail(m.data)).object();
  }

  TFormMain* main = nullptr;
  TFormInst* inst = nullptr;
  TFormEmail* compose = nullptr;
};

}  // namespace

TEST(MailSender, ServerChoiceFromTheSavedSettings) {
  SettingsGlobals g;
  // The two accounts differ in every field that is compared, SSL included, so a mix of the two
  // would show.
  g.mail1 = {"one@a.test", "p1", "", "smtp1.test", "", "465", "y"};
  g.mail2 = {"two@b.test", "p2", "", "smtp2.test", "", "2525", "n"};
  struct Case {
    int send2;
    bool server2Filled;
    int want;
  };
  // Server 2 is used only when send_2mail is 1 and its account is filled: (1, filled) gives 2,
  // while (1, empty) falls back to 1.
  for (const Case& c : {Case{0, true, 1}, Case{1, true, 2}, Case{1, false, 1}}) {
    SettingsGlobals x = g;
    x.send_2mail = c.send2;
    if (!c.server2Filled) x.mail2 = TData{};
    const SenderChoice s = chooseSender(x);
    EXPECT_EQ(s.server, c.want);
    const TData& d = c.want == 2 ? g.mail2 : g.mail1;
    EXPECT_EQ(s.from, d.email);
    EXPECT_EQ(s.account.login, d.email);
    EXPECT_EQ(s.account.password, d.pass);
    EXPECT_EQ(s.account.host, d.smtps);
    EXPECT_EQ(s.account.portText, d.portin);
    EXPECT_EQ(s.account.ssl, d.ssl == "y");
  }
}

TEST_F(Sending, TheSentLetterAndTheUnsavedPageChangingNothing) {
  DovecotServer dv;
  TV_REQUIRE_RIG(dv);
  SmtpServer::Options o;
  o.deliverTo = &dv;
  SmtpServer smtp(o);
  TV_REQUIRE_RIG(smtp);
  shell().settings.mail1 = account(smtp, "user@test.local");
  shell().settings.send_2mail = 1;  // server 2 empty: server 1 sends
  // Unsaved edits of the page must not matter.
  inst->ChekEmailSetting();
  inst->Edit8->setText("someone@else.test");
  inst->RadioButton1->setChecked(true);

  const QString file = dir.filePath("Запрос №5.xlsx");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The length is given because the bytes contain a NUL: without it the array would end after 18
  // of the 20 bytes, and the test would miss a sender that cuts attachments at a zero.
  const QByteArray bytes("PK\x03\x04 request book \x00\x01", 20);
  f.write(bytes);
  f.close();
  const QString body = "Добрый день!\nЗапрос во вложении.";
  ASSERT_TRUE(inst->SendEmail("a@test.local, user@test.local", "Запрос от поста", body, file));
  EXPECT_EQ(inst->PanInfo->text(), "Письмо отправлено! Тема: Запрос от поста");
  EXPECT_EQ(main->PanelInfo->text(), inst->PanInfo->text());
  ASSERT_TRUE(smtp.waitForMessages(1, 10000));
  const SmtpMessage m = smtp.messages().first();
  EXPECT_EQ(m.mailFrom, "user@test.local");
  EXPECT_EQ(m.login, "user@test.local");
  EXPECT_EQ(m.rcpt, (QStringList{"a@test.local", "user@test.local"}));
  const QJsonObject p = readBack(m);
  EXPECT_EQ(p["subject"].toString(), "Запрос от поста");
  const QJsonArray parts = p["parts"].toArray();
  // The attachment is the first part and the text the second. The text is compared after CRLF is
  // turned back into LF, since mail lines end in CRLF.
  ASSERT_EQ(parts.size(), 2);
  EXPECT_EQ(parts[0]["filename"].toString(), "Запрос №5.xlsx");
  EXPECT_EQ(QByteArray::fromBase64(parts[0]["data_b64"].toString().toLatin1()), bytes);
  EXPECT_EQ(parts[1]["charset"].toString(), "windows-1251");
  EXPECT_EQ(parts[1]["text"].toString().trimmed().replace("\r\n", "\n"), body);

  // The letter arrives in the account's own mailbox with its attachment.
  Pop3Session s;
  ASSERT_TRUE(s.open(dv.host(), dv.port(), MailTls::StartTls, dv.defaultUser(), dv.defaultPassword()));
  QByteArray raw;
  ASSERT_TRUE(s.retr(1, raw));
  const ParsedLetter back = parseLetter(raw);
  ASSERT_EQ(back.attachments.size(), 1);
  EXPECT_EQ(back.attachments[0].fileName, "Запрос №5.xlsx");
  EXPECT_EQ(back.attachments[0].data, bytes);
  // No dele() came before, so the letter stays on the server for the fetch that follows.
  s.quit();

  // The next fetch, with "Загружать все письма" on, stores it as an other letter.
  FetchSettings fs;
  fs.email = dv.defaultUser();
  fs.password = dv.defaultPassword();
  fs.pop3 = dv.host();
  fs.port = QString::number(dv.port());
  fs.ssl = true;
  fs.allRead = true;
  MailFetchRun fetch(fs, {}, {}, mailDataFolder());
  const FetchSummary sum = fetch.run(Db::connection(DbFile::Sett), Pop3Session::Options{});
  ASSERT_TRUE(sum.ok) << sum.finalText.toStdString();
  QSqlQuery q(Db::connection(DbFile::Sett));
  // The join gives one row per attachment, so a single row means one letter stored once with one
  // file. A NULL IdClient marks it as belonging to no client.
  ASSERT_TRUE(
      q.exec("SELECT l.IdClient IS NULL, l.TemaMail, a.FileName, l.DateMail FROM ReadMailClient l JOIN "
             "MailClientAttach a ON a.IdReadClientPost = l.Id"));
  ASSERT_TRUE(q.next());
  EXPECT_TRUE(q.value(0).toBool());
  EXPECT_EQ(q.value(1).toString(), "Запрос от поста");
  EXPECT_EQ(q.value(2).toString(), "Запрос №5.xlsx");
  // The folder is named by the first ten characters of DateMail with dots for dashes: 2026-12-01
  // becomes 2026.12.01.
  QFile stored(mailDataFolder() + "/Mail/Other/" + q.value(3).toString().left(10).replace('-', '.') +
               "/Запрос №5.xlsx");
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << stored.fileName().toStdString();
  EXPECT_EQ(stored.readAll(), bytes);
  EXPECT_FALSE(q.next());

  // A deleted attachment: the text goes alone.
  QFile::remove(file);
  ASSERT_TRUE(inst->SendEmail("a@test.local", "без файла", "текст", file));
  ASSERT_TRUE(smtp.waitForMessages(2, 10000));
  EXPECT_EQ(readBack(smtp.messages().at(1))["parts"].toArray().size(), 1);
}

TEST_F(Sending, ServerTwoWhenItIsFilled) {
  SmtpServer::Options o;
  o.user = "two@test.local";
  o.password = "secret";
  o.startTls = false;
  SmtpServer smtp(o);
  TV_REQUIRE_RIG(smtp);
  // Names under .invalid never resolve, so a send that went to server 1 could not succeed.
  shell().settings.mail1 = TData{"one@test.local", "x", "", "no.such.host.invalid", "", "25", "y"};
  shell().settings.mail2 = account(smtp, "two@test.local", false);
  shell().settings.send_2mail = 1;
  ASSERT_TRUE(inst->SendEmail("a@test.local", "через второй", "текст", ""))
      << inst->PanInfo->text().toStdString();
  ASSERT_TRUE(smtp.waitForMessages(1, 10000));
  EXPECT_EQ(smtp.messages().first().mailFrom, "two@test.local");
  EXPECT_EQ(smtp.messages().first().login, "two@test.local");
}

TEST_F(Sending, FailuresAreReportedInBothPanels) {
  SmtpServer::Options noTls;
  noTls.startTls = false;
  SmtpServer plain(noTls);
  TV_REQUIRE_RIG(plain);
  shell().settings.send_2mail = 0;
  // The account asks for SSL and the server offers no STARTTLS. The send has to fail without
  // dropping to plain text, which the empty message list confirms.
  shell().settings.mail1 = account(plain, "user@test.local", true);
  EXPECT_FALSE(inst->SendEmail("a@test.local", "x", "x", ""));
  EXPECT_TRUE(inst->PanInfo->text().startsWith("Ошибка отправки письма:"))
      << inst->PanInfo->text().toStdString();
  EXPECT_EQ(main->PanelInfo->text(), inst->PanInfo->text());
  EXPECT_TRUE(plain.messages().isEmpty());

  SmtpServer tls;
  TV_REQUIRE_RIG(tls);
  shell().settings.mail1 = account(tls, "user@test.local", true);
  shell().settings.mail1.pass = "wrong";
  EXPECT_FALSE(inst->SendEmail("a@test.local", "x", "x", ""));
  // the server's "535 ... Authentication failed" stays in the log
  EXPECT_EQ(inst->PanInfo->text(),
            "Ошибка отправки письма:Сервер почты не принял вход: проверьте адрес почты и пароль");
  EXPECT_EQ(main->PanelInfo->text(), inst->PanInfo->text());
  // The password is still wrong here, yet the port is what gets reported: the port text is checked
  // before a login is tried.
  shell().settings.mail1.portin = "abc";
  EXPECT_FALSE(inst->SendEmail("a@test.local", "x", "x", ""));
  EXPECT_EQ(inst->PanInfo->text(), "Ошибка отправки письма:Неверный порт сервера: abc");
}

TEST_F(Sending, ComposeWindow) {
  SmtpServer smtp;
  TV_REQUIRE_RIG(smtp);
  shell().settings.send_2mail = 0;
  shell().settings.mail1 = account(smtp, "user@test.local");
  compose->show();
  // No "@": nothing is sent and the window stays.
  compose->ComboMail->setEditText("nobody");
  compose->SpeedButton1Click();
  EXPECT_TRUE(compose->isVisible());
  EXPECT_EQ(smtp.connectionCount(), 0);
  // A failed send keeps the letter.
  shell().settings.mail1.pass = "wrong";
  compose->ComboMail->setEditText("a@test.local");
  compose->MemoBody->setPlainText("важный текст");
  compose->SpeedButton1Click();
  EXPECT_TRUE(compose->isVisible());
  EXPECT_EQ(compose->MemoBody->toPlainText(), "важный текст");
  // A second send cannot start while one runs; a good send closes the window.
  shell().settings.mail1.pass = "secret";
  // Starts as true so that the check for false also proves the timer ran. The zero timer fires
  // only in an event loop, which here is the one turning while SpeedButton1Click waits for the
  // server, so the second SendEmail falls inside the first.
  bool second = true;
  QTimer::singleShot(0, inst, [&] { second = inst->SendEmail("b@test.local", "второе", "x", ""); });
  compose->SpeedButton1Click();
  EXPECT_FALSE(second);
  EXPECT_FALSE(compose->isVisible());
  ASSERT_TRUE(smtp.waitForMessages(1, 10000));
  EXPECT_EQ(smtp.messages().size(), 1);

  // Enter in "Кому:" goes on to the subject.
  compose->show();
  compose->activateWindow();
  compose->ComboMail->setFocus();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // The key goes to the inner line edit, where an editable combo box receives typing. sendEvent
  // runs synchronously, so the focus can be checked on the next line.
  QApplication::sendEvent(compose->ComboMail->lineEdit(), &enter);
  EXPECT_EQ(compose->focusWidget(), compose->EditSub);
  compose->hide();
}

TEST_F(Sending, ReplyFillsTheComposeWindow) {
  QSqlDatabase db = Db::connection(DbFile::Sett);
  LetterRow r;
  r.kind = LetterKind::Client;
  r.ownerId = "5";
  r.uid = "<r@x>";
  r.email = "client@firm.test";
  r.subject = "вопрос";
  r.text = "строка 1\nстрока 2\nстрока 3";
  QString error;
  ASSERT_GT(insertLetter(db, r, &error), 0);
  // The same row is stored again under a new uid, now without a sender but with a date; the first
  // copy had none.
  r.uid = "<r2@x>";
  r.email = "";
  r.date = QDateTime(QDate(2020, 1, 1), QTime(0, 0));
  ASSERT_GT(insertLetter(db, r, &error), 0);
  inst->CBMail->setCurrentIndex(0);
  inst->ReadMailTema("");
  ASSERT_EQ(inst->letterModel->rowCount(), 2);
  // Newest first: the letter of 2020 without a sender, then the one without a date.
  inst->StringGrid4->setCurrentIndex(inst->letterModel->index(1, 1));
  QString text, to, subject;
  // Queued before the click because the reply holds the call until the window closes. The callback
  // reads the fields while it is open and then rejects it; without reject() SbReplyClick would not
  // return.
  QTimer::singleShot(0, compose, [&] {
    text = compose->MemoBody->toPlainText();
    to = compose->ComboMail->currentText();
    subject = compose->EditSub->text();
    compose->reject();
  });
  inst->SbReplyClick();
  EXPECT_EQ(to, "client@firm.test");
  EXPECT_EQ(subject, "RE: ");
  EXPECT_EQ(text, "\n\n-------------------------------------------\nстрока 1\nстрока 2\nстрока 3");
  // An empty sender opens nothing.
  inst->StringGrid4->setCurrentIndex(inst->letterModel->index(0, 1));
  bool opened = false;
  QTimer::singleShot(0, compose, [&] {
    opened = compose->isVisible();
    compose->reject();
  });
  inst->SbReplyClick();
  // With no modal loop the queued callback is still pending. It must run here, because it holds a
  // reference to opened, which is gone once the test returns.
  QCoreApplication::processEvents();
  EXPECT_FALSE(opened);
}

TEST_F(Sending, SearchAsOneTable) {
  QSqlDatabase db = Db::connection(DbFile::Sett);
  QString error;
  const auto add = [&](LetterKind kind, const QString& uid, const QString& subject, const QStringList& files,
                       bool deleted = false) {
    LetterRow r;
    r.kind = kind;
    r.ownerId = "7";
    r.uid = uid;
    r.email = "sender@firm.test";
    r.subject = subject;
    // The hash spreads the dates over at most 999 seconds, from 08:00:00 to 08:16:39. The
    // resulting order is of no interest, so the subjects are sorted before comparing.
    r.date = QDateTime(QDate(2026, 12, 1), QTime(8, 0)).addSecs(qHash(uid) % 1000);
    const qint64 id = insertLetter(db, r, &error);
    for (const QString& f : files) insertAttachment(db, kind, id, f, false, "", &error);
    if (deleted) markDeleted(db, kind == LetterKind::Post, {id});
  };
  // Search results for posts have one row per attachment: <p1> yields three, <p2> has no file and
  // yields none, and <p4> is left out as deleted.
  add(LetterKind::Post, "<p1>", "Ответ поста", {"a.xls", "b.xls", "c.pdf"});
  add(LetterKind::Post, "<p2>", "Ответ без файлов", {});
  add(LetterKind::Post, "<p3>", "прочее", {"СЧЕТА.xlsx"});
  add(LetterKind::Post, "<p4>", "Ответ удален", {"d.xls"}, true);
  add(LetterKind::Client, "<c1>", "Вопрос про счет", {});
  add(LetterKind::Client, "<c2>", "Другое", {"x.pdf"});
  add(LetterKind::Client, "<c3>", "счет удален", {}, true);
  struct Case {
    bool posts;
    QString text;
    QStringList subjects;  // sorted
  };
  // "Счета" finds <p3> through its file СЧЕТА.xlsx, so file names are searched and Cyrillic case
  // is ignored; among clients it finds a subject with only "счет", so a word need not match whole.
  // "a  b" splits into "a", "" and "b", and any one match is enough. Client letters need no
  // attachment: two blanks return both live ones.
  const Case cases[] = {
      {true, "Ответ", {"Ответ поста", "Ответ поста", "Ответ поста"}},
      {true, "Счета", {"прочее"}},
      {true, "a  b", {"Ответ поста", "Ответ поста", "Ответ поста", "прочее"}},  // the empty word matches all
      {false, "Счета", {"Вопрос про счет"}},
      {false, "Вопрос", {"Вопрос про счет"}},
      {false, "a' OR 1=1 --", {}},
      {false, "  ", {"Вопрос про счет", "Другое"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    QStringList got;
    for (const LetterListRow& r : findLetters(db, c.posts, c.text, &error)) got << r.subject;
    got.sort();
    QStringList want = c.subjects;
    want.sort();
    EXPECT_EQ(got, want) << error.toStdString();
  }
  // Through the tab: only spaces start nothing; the status buttons are off after a search.
  inst->CBMail->setCurrentIndex(1);
  inst->ReadMailTema("");
  const int before = inst->letterModel->rowCount();
  inst->EditFind->setText("   ");
  // findLetters itself takes blanks as matching everything, as the last case above shows, so the
  // tab has to stop before calling it.
  inst->SpeedButtonFindClick();
  EXPECT_EQ(inst->letterModel->rowCount(), before);
  inst->CheckDel->setChecked(true);  // "Удаленные" does not bring deleted letters into a search
  inst->EditFind->setText("Ответ");
  // Switched on by hand, so that finding it off afterwards shows the search did it.
  inst->SbWait->setEnabled(true);
  inst->SpeedButtonFindClick();
  EXPECT_EQ(inst->letterModel->rowCount(), 3);
  EXPECT_FALSE(inst->SbWait->isEnabled());
  EXPECT_TRUE(inst->letterModel->cell(0, kColUid).isEmpty());
  EXPECT_TRUE(inst->letterModel->cell(0, kColText).isEmpty());
}
